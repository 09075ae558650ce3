# The host libraries: SDL2 for the window, the audio device and the keyboard;
# FFmpeg's libraries for the recorder. Only src/host/ sees them.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample)
target_link_libraries(dadado_host PRIVATE PkgConfig::SDL2 PkgConfig::LIBAV)

# The program itself links neither: the window and the recorder are modules
# beside the executable, loaded only when a run asks for one (host_modules.h).
# The tests and benchmarks keep linking dadado_host, with everything in.
set(DADADO_WINDOW_MODULE_SOURCES src/host/window/window_module.cpp src/host/window/window_host.cpp
    src/host/clock.cpp src/host/scaler.cpp src/host/png_writer.cpp src/system/output_file.cpp src/system/terminal.cpp
    src/system/process.cpp)
set(DADADO_RECORDER_MODULE_SOURCES src/host/record/recorder_module.cpp src/host/record/recorder.cpp src/host/record/encoder_plan.cpp
    src/host/record/record_progress.cpp
    src/host/scaler.cpp src/system/output_file.cpp src/system/terminal.cpp)
set(DADADO_HOST_LITE_SOURCES ${DADADO_HOST_SOURCES})
list(REMOVE_ITEM DADADO_HOST_LITE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/host/window/window_host.cpp ${CMAKE_SOURCE_DIR}/src/host/record/recorder.cpp
  ${CMAKE_SOURCE_DIR}/src/host/window/window_module.cpp ${CMAKE_SOURCE_DIR}/src/host/record/recorder_module.cpp)
add_library(dadado_host_lite STATIC ${DADADO_HOST_LITE_SOURCES})
target_link_libraries(dadado_host_lite PUBLIC dadado_core PkgConfig::PNG ${CMAKE_DL_LIBS})

foreach(module window recorder)
  string(TOUPPER ${module} upper)
  add_library(dadado_${module}_module MODULE ${DADADO_${upper}_MODULE_SOURCES})
  target_include_directories(dadado_${module}_module PRIVATE src)
  set_target_properties(dadado_${module}_module PROPERTIES
    PREFIX "" OUTPUT_NAME dadado-${module}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(dadado_${module}_module PRIVATE -Wl,--no-undefined)
endforeach()
target_link_libraries(dadado_window_module PRIVATE PkgConfig::SDL2 PkgConfig::PNG)
target_link_libraries(dadado_recorder_module PRIVATE PkgConfig::LIBAV)

# `--version` reads the FFmpeg libraries' versions without loading the recorder
# module: it needs the names the module links them by.
foreach(lib avutil swresample avcodec avformat)
  string(TOUPPER ${lib} upper)
  string(REGEX MATCH "^[0-9]+" major "${LIBAV_lib${lib}_VERSION}")
  if(major)
    list(APPEND DADADO_FFMPEG_SONAMES "DADADO_${upper}_SONAME=\"lib${lib}.so.${major}\"")
  endif()
endforeach()
set_source_files_properties(src/host/record/ffmpeg_versions.cpp PROPERTIES COMPILE_DEFINITIONS "${DADADO_FFMPEG_SONAMES}")
