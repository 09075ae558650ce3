# The show in WebAssembly, two ways from the same objects:
#   site/  the page: index.html, dadado.js + dadado.wasm, the default assets
#   node/  a headless build for Node (host files read straight from disk), which
#          writes the same frame log as the native --headless run.
# Only the browser's own APIs are used (a canvas, WebAudio): Emscripten's ports
# would download at build time. libxmp is built from Debian's source package by
# scripts/bootstrap-web.sh into DADADO_WASM_PREFIX.
set(DADADO_WASM_PREFIX "${CMAKE_SOURCE_DIR}/.deps/wasm" CACHE PATH "Where the WebAssembly libxmp is installed")
set(DADADO_ASSET_DIR "${CMAKE_SOURCE_DIR}/build/share/dadado" CACHE PATH "The forged default archive and module")
set(DADADO_ICON_DIR "${CMAKE_SOURCE_DIR}/build/share/icons/hicolor" CACHE PATH "The forged icons, by size")

if(NOT EXISTS "${DADADO_WASM_PREFIX}/lib/libxmp.a")
  message(FATAL_ERROR "no WebAssembly libxmp in ${DADADO_WASM_PREFIX}: run scripts/bootstrap.sh --web")
endif()
add_library(xmp_wasm STATIC IMPORTED)
set_target_properties(xmp_wasm PROPERTIES
  IMPORTED_LOCATION "${DADADO_WASM_PREFIX}/lib/libxmp.a"
  INTERFACE_INCLUDE_DIRECTORIES "${DADADO_WASM_PREFIX}/include"
  INTERFACE_COMPILE_DEFINITIONS "LIBXMP_STATIC")

file(GLOB_RECURSE DADADO_CORE_SOURCES CONFIGURE_DEPENDS
  src/core/*.cpp src/data/*.cpp src/gfx/*.cpp src/scene3d/*.cpp
  src/effects/*.cpp src/platform/*.cpp src/system/*.cpp)
add_library(dadado_core STATIC ${DADADO_CORE_SOURCES})
target_include_directories(dadado_core PUBLIC src)
target_link_libraries(dadado_core PUBLIC xmp_wasm)
target_compile_options(dadado_core PUBLIC -include "${CMAKE_SOURCE_DIR}/src/host/web/libcxx_compat.h")

# The hosts the web builds use: the browser's, the null host for Node, and the
# GIF recorder the page's clips are made with.
add_library(dadado_web_host STATIC src/host/web/web_host.cpp src/host/headless/null_host.cpp src/host/headless/scan_hash.cpp src/host/clock.cpp
  src/host/web/web_png.cpp src/host/run_limit.cpp src/host/fast_forward.cpp src/host/scene_marks.cpp
  src/host/web/web_seek.cpp src/host/option_checks.cpp src/host/gentle.cpp src/host/flash_meter.cpp
  src/host/gif_writer.cpp src/host/record/gif_recorder.cpp src/host/record/record_progress.cpp
  src/host/record/record_size.cpp)
target_link_libraries(dadado_web_host PUBLIC dadado_core)

# The player library never calls back into the show, so none of its functions
# is ever on the stack at a wait: Asyncify leaves them as they are (it would
# instrument the player's frame and mixers for their indirect calls; the sound
# costs some 5 % less).
set(DADADO_WEB_LINK_OPTIONS
  -sASYNCIFY -sASYNCIFY_IMPORTS=[dadado_web_wait,dadado_web_seeking]
  "-sASYNCIFY_REMOVE=[\"xmp_*\",\"libxmp_*\",\"hio_*\"]"
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=33554432 -sTOTAL_STACK=1048576 -sEXIT_RUNTIME=1
  "--js-library=${CMAKE_SOURCE_DIR}/src/host/web/web_host.js"
  "--js-library=${CMAKE_SOURCE_DIR}/src/host/web/seek_host.js")

add_executable(dadado_page src/web_main.cpp)
target_link_libraries(dadado_page PRIVATE dadado_web_host)
target_link_options(dadado_page PRIVATE ${DADADO_WEB_LINK_OPTIONS}
  -sINVOKE_RUN=0 -sENVIRONMENT=web,worker -sMODULARIZE -sEXPORT_NAME=createDadado
  -sEXPORTED_RUNTIME_METHODS=[FS,callMain])
set_target_properties(dadado_page PROPERTIES OUTPUT_NAME dadado SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)

add_executable(dadado_node src/web_main.cpp)
target_link_libraries(dadado_node PRIVATE dadado_web_host)
target_link_options(dadado_node PRIVATE ${DADADO_WEB_LINK_OPTIONS}
  -sENVIRONMENT=node -sNODERAWFS -sSINGLE_FILE=1 "--pre-js=${CMAKE_SOURCE_DIR}/src/host/web/node_host.js")
set_target_properties(dadado_node PROPERTIES OUTPUT_NAME dadado SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)

include(cmake/libm_check.cmake)
target_link_options(dadado_libm_check PRIVATE -sENVIRONMENT=node -sNODERAWFS -sSINGLE_FILE=1)
set_target_properties(dadado_libm_check PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)

# The scripts behind the page's sound, picture and dropped files.
set(DADADO_PAGE_ENGINE_FILES resampler.js picture.js dropped-files.js)
# The page's own files and the default assets beside the program.
set(DADADO_PAGE_FILES page.js page.css audio-worklet.js links.js controls.js survey-worker.js clip-worker.js
  manifest.webmanifest)
# The page names the version it plays.
configure_file(${CMAKE_SOURCE_DIR}/src/host/web/index.html ${CMAKE_BINARY_DIR}/site/index.html @ONLY)
# The page's refresh rate is the program's own, read from the header that
# defines it.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/platform/pc.h DADADO_RATE_LINES REGEX "RefreshRate(Numerator|Denominator) = ")
string(REGEX MATCH "RefreshRateNumerator = ([0-9]+)" DADADO_RATE_MATCH "${DADADO_RATE_LINES}")
set(DADADO_REFRESH_NUMERATOR ${CMAKE_MATCH_1})
string(REGEX MATCH "RefreshRateDenominator = ([0-9]+)" DADADO_RATE_MATCH "${DADADO_RATE_LINES}")
set(DADADO_REFRESH_DENOMINATOR ${CMAKE_MATCH_1})
if(NOT DADADO_REFRESH_NUMERATOR OR NOT DADADO_REFRESH_DENOMINATOR)
  message(FATAL_ERROR "src/platform/pc.h names no refresh rate")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/host/web/refresh.js.in ${CMAKE_BINARY_DIR}/site/refresh.js @ONLY)
set(DADADO_SITE_COPIES)
foreach(f ${DADADO_PAGE_FILES} ${DADADO_PAGE_ENGINE_FILES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/host/web/${f} ${CMAKE_BINARY_DIR}/site/${f}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/${f})
  list(APPEND DADADO_SITE_COPIES ${CMAKE_BINARY_DIR}/site/${f})
endforeach()
foreach(f dadado module.xm)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${DADADO_ASSET_DIR}/${f} ${CMAKE_BINARY_DIR}/site/${f}
    DEPENDS ${DADADO_ASSET_DIR}/${f})
  list(APPEND DADADO_SITE_COPIES ${CMAKE_BINARY_DIR}/site/${f})
endforeach()
# The forged icon, at the sizes a web app's manifest asks for.
foreach(size 192 512)
  set(icon ${DADADO_ICON_DIR}/${size}x${size}/apps/dadado.png)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/icon-${size}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${CMAKE_BINARY_DIR}/site/icon-${size}.png
    DEPENDS ${icon})
  list(APPEND DADADO_SITE_COPIES ${CMAKE_BINARY_DIR}/site/icon-${size}.png)
endforeach()
# The service worker last, with every other file of the site in its list.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${CMAKE_BINARY_DIR}/site -DTEMPLATE=${CMAKE_SOURCE_DIR}/src/host/web/sw.js.in
    -DOUTPUT=${CMAKE_BINARY_DIR}/site/sw.js -P ${CMAKE_SOURCE_DIR}/cmake/web_site_worker.cmake
  DEPENDS ${DADADO_SITE_COPIES} dadado_page ${CMAKE_SOURCE_DIR}/src/host/web/sw.js.in
    ${CMAKE_SOURCE_DIR}/cmake/web_site_worker.cmake)
add_custom_target(site ALL DEPENDS ${DADADO_SITE_COPIES} ${CMAKE_BINARY_DIR}/site/sw.js dadado_page)
