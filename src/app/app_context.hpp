#pragma once
// The application context: identity, the main window and the embedded pages, fixed at build time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows.hpp"

namespace pellux::app {

// The launcher's version: the CMake project's version (PELLUX_VERSION, set by src/app/CMakeLists.txt).
inline constexpr std::string_view kLauncherVersion = PELLUX_VERSION;

struct AppIdentity {
  std::string name = "Pellux Launcher";
  std::string version{kLauncherVersion};
  std::string identifier = "fr.quillmarsh.pelluxlauncher";
};

inline constexpr int kIconSize = 256;

struct AppContext {
  AppIdentity identity;
  platform::WindowSpec main_window;
  std::function<std::optional<platform::SchemeResponse>(std::string_view path_and_query)> assets;
  std::string icon_rgba;  // the windows' icon: kIconSize x kIconSize pixels, 8-bit RGBA, rows top down
};

AppContext build_app_context();

// Defines the frozen `window.__pelluxHosts` (social and head-avatar service addresses) for the page.
std::string page_hosts_script();

// The launcher logo (a "P" on a dark rounded square), drawn at build time of the context.
std::string launcher_icon_rgba();

}  // namespace pellux::app
