# Run at install time: writes <prefix>/share/applications/pellux-launcher.desktop with Exec naming
# <prefix>/pellux-launcher. Needs PELLUX_DESKTOP_TEMPLATE and PELLUX_APP_ID.
set(exec "${CMAKE_INSTALL_PREFIX}/pellux-launcher")
if(exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "install prefix holds a control character: ${CMAKE_INSTALL_PREFIX}")
endif()
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  # Quoted argument: ", `, $ and \ take a backslash; then the value's own escaping doubles each \.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
  string(REPLACE "%" "%%" exec "${exec}")
endif()
set(PELLUX_DESKTOP_EXEC "${exec}")
set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/pellux-launcher.desktop")
configure_file("${PELLUX_DESKTOP_TEMPLATE}" "${out}" @ONLY)
message(STATUS "Installing: ${out}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
