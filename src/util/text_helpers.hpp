#pragma once
// Small text conversions shared by the install, launch and modpack code.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pellux::util {

// Copy of the game's arguments with the value after "--accessToken" / "--clientToken" replaced by
// "????????", so the launch log never holds a token.
std::vector<std::string> mask_launch_tokens(const std::vector<std::string>& args);

// Every "${arch}" replaced by "64" (natives classifiers of libraries).
std::string replace_arch_placeholder(std::string_view text);
std::string natives_classifier(std::string_view text);

// Every occurrence of `from` replaced by `to` (used to escape "&" and "#" in a query value).
std::string replace_char(std::string_view text, char from, std::string_view to);

// The text between double quotes in its debug form: backslash escapes, and \u{hex} for every
// character that would not show as itself. Shared by the launch log and the readers' failure texts.
std::string debug_quoted(std::string_view text);

// "None", or "Some(\"...\")" with the text as `debug_quoted` writes it (launch log header).
std::string option_debug(const std::optional<std::string>& value);

// Number of entries of a Java runtime manifest's "files" object whose "type" is the text `type`.
std::size_t count_entries_of_type(const nlohmann::json& files, std::string_view type = "file");

}  // namespace pellux::util
