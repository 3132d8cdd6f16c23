#pragma once
// What the game's version files call this machine: the `os` → `name` their rules compare, the
// architecture their `arch` patterns search, and the key of a library's `natives` map.
#include <string_view>

namespace pellux::minecraft {

inline constexpr std::string_view kGameOsName = "linux";
inline constexpr std::string_view kGameArch = "x86_64";
inline constexpr std::string_view kGameNativesKey = "linux";

}  // namespace pellux::minecraft
