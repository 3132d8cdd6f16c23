#pragma once
// Small text conversions of the game's arguments and library names.
#include <string>
#include <string_view>
#include <vector>

namespace pellux::minecraft {

// Copy of the game's arguments with the value after "--accessToken" / "--clientToken" replaced by
// "????????", so the launch log never holds a token.
std::vector<std::string> mask_launch_tokens(const std::vector<std::string>& args);

// Every "${arch}" replaced by "64" (natives classifiers of libraries).
std::string replace_arch_placeholder(std::string_view text);

// Every occurrence of `from` replaced by `to` (used to escape "&" and "#" in a query value).
std::string replace_char(std::string_view text, char from, std::string_view to);

}  // namespace pellux::minecraft
