# The text screen's glyphs: code page 437 from the Linux console's VGA fonts
# (Debian's console-setup-linux, by Dmitry Bolkhovityanov, under an MIT-style
# licence; see README), converted at build time. The first font gives most
# characters; the second the few it lacks (the control pictures, some blocks).
find_package(ZLIB REQUIRED)
set(DADADO_CONSOLE_FONTS
  /usr/share/consolefonts/Uni2-VGA16.psf.gz
  /usr/share/consolefonts/FullGreek-VGA16.psf.gz)
foreach(font ${DADADO_CONSOLE_FONTS})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: scripts/bootstrap.sh installs console-setup-linux")
  endif()
endforeach()
add_executable(dadado-fontconv tools/fontconv/main.cpp)
target_link_libraries(dadado-fontconv PRIVATE dadado_core ZLIB::ZLIB)
set(DADADO_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/cp437_font.cpp)
add_custom_command(
  OUTPUT ${DADADO_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND dadado-fontconv ${DADADO_FONT_SOURCE} ${DADADO_CONSOLE_FONTS}
  DEPENDS dadado-fontconv ${DADADO_CONSOLE_FONTS}
  COMMENT "Converting the console font to code page 437")
# The glyphs on their own, for the host and for the pack tool's contact sheet.
add_library(dadado_console_font STATIC ${DADADO_FONT_SOURCE})
target_link_libraries(dadado_console_font PUBLIC dadado_core)
target_link_libraries(dadado_host PUBLIC dadado_console_font)
# The Windows build takes the converted font from here too.
add_custom_target(console_font DEPENDS ${DADADO_FONT_SOURCE})
# The window draws the text screens with them, and the recorder the closing text.
foreach(module dadado_window_module dadado_recorder_module)
  if(TARGET ${module})
    target_sources(${module} PRIVATE ${CMAKE_SOURCE_DIR}/src/host/window/text_render.cpp ${DADADO_FONT_SOURCE})
  endif()
endforeach()
