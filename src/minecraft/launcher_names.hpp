#pragma once
// Fixed names of the launcher as the game and the console see it.
#include <string_view>

namespace pellux::minecraft {

// Opens the launcher's own lines on `minecraft:log` (launch summary, Java notice).
inline constexpr std::string_view kConsoleTag = "[Pellux Launcher]";
// The launcher's name given to the game and written into `launcher_profiles.json`.
inline constexpr std::string_view kLauncherName = "pellux-launcher";

}  // namespace pellux::minecraft
