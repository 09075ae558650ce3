# cmake --install: the program, its default archive and module, and a launcher
# that runs the installed show on them.
#   bin/dadado                 the launcher (what users run)
#   libexec/dadado/dadado      the program
#   libexec/dadado/dadado-window.so, dadado-recorder.so   loaded when asked for
#   share/dadado/dadado        the default archive
#   share/dadado/module.xm     the default music
#   bin/dadado-pack            the art tool
#   share/applications/dadado.desktop, share/icons/hicolor/*/apps/dadado.png
#   share/man/man6/dadado.6, share/man/man1/dadado-pack.1, share/doc/dadado/LICENSE
include(GNUInstallDirs)

install(TARGETS dadado RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dadado)
# The window and recorder modules are loaded from the program's own folder.
if(TARGET dadado_window_module)
  install(TARGETS dadado_window_module dadado_recorder_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dadado)
endif()
install(FILES ${DADADO_DATA_DIR}/dadado ${DADADO_DATA_DIR}/module.xm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dadado)

# The launcher finds the program and the data relative to itself, so the
# installed tree can be moved (or staged with DESTDIR) as a whole.
foreach(dir LIBEXECDIR DATADIR BINDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(DADADO_LAUNCH_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(DADADO_LAUNCH_${dir} "\$prefix/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(DADADO_LAUNCH_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # From bin/ back up to the prefix, one level per path component of BINDIR.
  string(REGEX REPLACE "[^/]+" ".." DADADO_LAUNCH_UP "${CMAKE_INSTALL_BINDIR}")
  set(DADADO_LAUNCH_PREFIX "\$(cd \"\$here/${DADADO_LAUNCH_UP}\" && pwd)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/launcher.sh.in ${CMAKE_BINARY_DIR}/launcher/dadado @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/dadado DESTINATION ${CMAKE_INSTALL_BINDIR})

# The art tool runs from anywhere on its own.
install(TARGETS dadado-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop: a launcher entry with its icon, the manual pages, the licence.
# The entry names the launcher by its full path (so it starts from a desktop
# whose PATH lacks the install's bin/), which is known only at install time.
install(CODE "
  set(DADADO_ENTRY_TEMPLATE \"${CMAKE_SOURCE_DIR}/dist/dadado.desktop.in\")
  set(DADADO_ENTRY_STAGING \"${CMAKE_BINARY_DIR}/install-staging\")
  set(DADADO_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(DADADO_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cmake\")")
if(DADADO_ICON_SIZES)
  foreach(size ${DADADO_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/share/icons/hicolor/${size}x${size}/apps/dadado.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/dadado.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/dist/dadado-pack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
