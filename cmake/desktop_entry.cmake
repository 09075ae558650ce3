# Run by cmake --install: writes share/applications/dadado.desktop with the
# launcher's full installed path, quoted as the entry format asks.
if(IS_ABSOLUTE "${DADADO_ENTRY_BINDIR}")
  set(exec "${DADADO_ENTRY_BINDIR}/dadado")
else()
  set(exec "${CMAKE_INSTALL_PREFIX}/${DADADO_ENTRY_BINDIR}/dadado")
endif()
if(IS_ABSOLUTE "${DADADO_ENTRY_DATADIR}")
  set(datadir "${DADADO_ENTRY_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${DADADO_ENTRY_DATADIR}")
endif()
# TryExec is a plain path: only the string escape of backslashes.
string(REPLACE "\\" "\\\\" DADADO_DESKTOP_TRYEXEC "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\`$<>~|&;*?#()[]")
  # Inside the quotes \", \`, \$ and \\; each backslash doubled again because
  # the whole value is an escaped string.
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(DADADO_DESKTOP_EXEC "${exec}")
configure_file("${DADADO_ENTRY_TEMPLATE}" "${DADADO_ENTRY_STAGING}/dadado.desktop" @ONLY)
file(INSTALL "${DADADO_ENTRY_STAGING}/dadado.desktop" DESTINATION "${datadir}/applications")
