# Install layout: the executable directly in the prefix (not under bin/: the update's restart looks
# for <prefix>/pellux-launcher), the installer's folder swap under libexec/, and the desktop entry
# and icon under <prefix>/share, which the installer copies into the user's data folder. The front
# end is embedded, so nothing else is needed.
set(PELLUX_APP_ID "fr.quillmarsh.pelluxlauncher")

install(TARGETS pellux-launcher RUNTIME DESTINATION . COMPONENT launcher)

# The installer's swap of the old and new install folders in one step.
add_executable(pellux-exchange-folders "${PROJECT_SOURCE_DIR}/packaging/exchange_folders.cpp")
target_compile_options(pellux-exchange-folders PRIVATE -Wall -Wextra)
install(TARGETS pellux-exchange-folders RUNTIME DESTINATION libexec COMPONENT launcher)

# The icon: the launcher logo scaled to 256 x 256 at build time.
add_executable(pellux-icon-scale "${PROJECT_SOURCE_DIR}/cmake/icon_scale.cpp")
target_link_libraries(pellux-icon-scale PRIVATE PkgConfig::GTK)
target_compile_options(pellux-icon-scale PRIVATE -Wall -Wextra)
set(pellux_logo "${PROJECT_SOURCE_DIR}/ui/src/assets/pelluxlauncher.png")
set(pellux_icon "${PROJECT_BINARY_DIR}/packaging/pellux-launcher.png")
add_custom_command(OUTPUT "${pellux_icon}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
  COMMAND pellux-icon-scale "${pellux_logo}" "${pellux_icon}" 256
  DEPENDS pellux-icon-scale "${pellux_logo}"
  COMMENT "Scaling the launcher icon to 256x256")
add_custom_target(pellux-icon ALL DEPENDS "${pellux_icon}")
install(FILES "${pellux_icon}" DESTINATION share/icons/hicolor/256x256/apps COMPONENT launcher)

# The desktop entry names the installed executable, so it is written at install time, when the
# prefix (possibly changed by `cmake --install --prefix`) is known.
install(CODE "
  set(PELLUX_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/pellux-launcher.desktop.in\")
  set(PELLUX_APP_ID \"${PELLUX_APP_ID}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/PelluxDesktopEntry.cmake\")
" COMPONENT launcher)
