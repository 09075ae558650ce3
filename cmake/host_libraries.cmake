# The host libraries: SDL2 for the window, the audio device and the keyboard;
# FFmpeg's libraries for the recorder. Only src/host/ sees them.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample)
target_link_libraries(dadado_host PRIVATE PkgConfig::SDL2 PkgConfig::LIBAV)
