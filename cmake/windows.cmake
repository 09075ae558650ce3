# The Windows build (cross-built with mingw-w64, see cmake/mingw-w64.cmake):
# one dadado.exe with everything linked in statically, so the zip holds the
# program, its data and nothing else to go missing. The libraries come from
# scripts/bootstrap-windows.sh, built from Debian's source packages into
# DADADO_WINDOWS_PREFIX. The recorder links FFmpeg's LGPL libraries with
# libvpx and libopus; there is no H.264 encoder, so no .mp4.
set(DADADO_WINDOWS_PREFIX "${CMAKE_SOURCE_DIR}/.deps/windows" CACHE PATH "Where the Windows libraries are installed")
if(NOT EXISTS "${DADADO_WINDOWS_PREFIX}/.complete")
  message(FATAL_ERROR "no Windows libraries in ${DADADO_WINDOWS_PREFIX}: run scripts/bootstrap-windows.sh")
endif()

function(dadado_windows_library name file)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${DADADO_WINDOWS_PREFIX}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${DADADO_WINDOWS_PREFIX}/include;${ARGN}")
endfunction()
dadado_windows_library(win_xmp libxmp.a)
# xmp.h says "static" this way on Windows.
set_property(TARGET win_xmp APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS BUILDING_STATIC)
dadado_windows_library(win_zlib libzlibstatic.a)
dadado_windows_library(win_png libpng16.a)
set_property(TARGET win_png PROPERTY INTERFACE_LINK_LIBRARIES win_zlib)
dadado_windows_library(win_sdl2 libSDL2.a "${DADADO_WINDOWS_PREFIX}/include/SDL2")
# What a static SDL2 asks of Windows itself.
set_property(TARGET win_sdl2 PROPERTY INTERFACE_LINK_LIBRARIES
  user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32)
set_property(TARGET win_sdl2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED)
dadado_windows_library(win_vpx libvpx.a)
dadado_windows_library(win_opus libopus.a)
dadado_windows_library(win_avutil libavutil.a)
set_property(TARGET win_avutil PROPERTY INTERFACE_LINK_LIBRARIES user32 bcrypt)
dadado_windows_library(win_swresample libswresample.a)
set_property(TARGET win_swresample PROPERTY INTERFACE_LINK_LIBRARIES win_avutil)
dadado_windows_library(win_avcodec libavcodec.a)
set_property(TARGET win_avcodec PROPERTY INTERFACE_LINK_LIBRARIES win_avutil win_vpx win_opus win_zlib ole32 user32)
dadado_windows_library(win_avformat libavformat.a)
set_property(TARGET win_avformat PROPERTY INTERFACE_LINK_LIBRARIES win_avcodec win_zlib)

# Files past 2 GiB (a long --wav) need a 64-bit off_t.
add_compile_definitions(_FILE_OFFSET_BITS=64)
# The C and C++ runtimes and winpthreads go into the exe too.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

file(GLOB_RECURSE DADADO_CORE_SOURCES CONFIGURE_DEPENDS
  src/core/*.cpp src/data/*.cpp src/gfx/*.cpp src/scene3d/*.cpp
  src/effects/*.cpp src/platform/*.cpp src/system/*.cpp)
add_library(dadado_core STATIC ${DADADO_CORE_SOURCES})
target_include_directories(dadado_core PUBLIC src)
target_link_libraries(dadado_core PUBLIC win_xmp)

# The hosts, with the window and the recorder in the program itself (no
# modules to load).
file(GLOB_RECURSE DADADO_HOST_SOURCES CONFIGURE_DEPENDS src/host/*.cpp)
list(REMOVE_ITEM DADADO_HOST_SOURCES
  ${CMAKE_SOURCE_DIR}/src/host/record/recorder_module.cpp
  ${CMAKE_SOURCE_DIR}/src/host/window/window_module.cpp ${CMAKE_SOURCE_DIR}/src/host/host_modules.cpp
  ${CMAKE_SOURCE_DIR}/src/host/web/web_host.cpp ${CMAKE_SOURCE_DIR}/src/host/web/web_png.cpp
  ${CMAKE_SOURCE_DIR}/src/host/record/ffmpeg_versions.cpp
  ${CMAKE_SOURCE_DIR}/src/host/windows/console_companion.cpp)
# The text screen's glyphs, as the native build converted them (the converter
# runs on the build machine).
set(DADADO_FONT_SOURCE "${CMAKE_SOURCE_DIR}/build/generated/cp437_font.cpp" CACHE FILEPATH
  "The console font converted by the native build")
if(NOT EXISTS "${DADADO_FONT_SOURCE}")
  message(FATAL_ERROR "no ${DADADO_FONT_SOURCE}: build the native target console_font first")
endif()
list(APPEND DADADO_HOST_SOURCES ${DADADO_FONT_SOURCE})
add_library(dadado_host STATIC ${DADADO_HOST_SOURCES})
target_link_libraries(dadado_host PUBLIC dadado_core win_png win_sdl2 win_avformat win_swresample psapi)

add_executable(dadado src/main.cpp)
target_link_libraries(dadado PRIVATE dadado_host)
target_compile_definitions(dadado PRIVATE DADADO_VERSION="${PROJECT_VERSION}")
# A windows program (no console of its own when started from Explorer) that
# writes to the console it was started from, if any (host/windows/windows_start.cpp).
target_link_options(dadado PRIVATE -mwindows)
# Its console companion, dadado.com (host/windows/console_companion.cpp): what
# "dadado" typed in cmd or PowerShell runs, so that the prompt waits for the
# show and shows what it prints.
add_executable(dadado_console src/host/windows/console_companion.cpp)
set_target_properties(dadado_console PROPERTIES OUTPUT_NAME dadado SUFFIX .com)
target_link_options(dadado_console PRIVATE -mconsole -municode)
# What scripts/ci-windows.sh starts the show with to play a console parent.
add_executable(dadado_start_check tests/windows/start_check.cpp)
target_link_options(dadado_start_check PRIVATE -mconsole -municode)

include(cmake/libm_check.cmake)

# The zip's contents, ready in dist/: the program, the default data, the texts.
set(DADADO_ASSET_DIR "${CMAKE_SOURCE_DIR}/build/share/dadado" CACHE PATH "The forged default archive and module")
set(DADADO_ZIP_DIR ${CMAKE_BINARY_DIR}/dadado-${PROJECT_VERSION}-windows-x64)
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt COPYONLY)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DADADO_ZIP_DIR} ${DADADO_ZIP_DIR}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DADADO_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dadado> $<TARGET_FILE:dadado_console>
          ${DADADO_ASSET_DIR}/dadado ${DADADO_ASSET_DIR}/module.xm
          ${CMAKE_BINARY_DIR}/README.txt ${DADADO_ZIP_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${DADADO_ZIP_DIR}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${DADADO_WINDOWS_PREFIX}/share/licences ${DADADO_ZIP_DIR}/licences
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND} -E tar cf ${DADADO_ZIP_DIR}.zip --format=zip
          dadado-${PROJECT_VERSION}-windows-x64
  DEPENDS dadado dadado_console
  COMMENT "Packing dadado-${PROJECT_VERSION}-windows-x64.zip"
  VERBATIM)
