#pragma once
// Debug forms of texts, shared by the readers' failure texts and the launch log.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellux::util {

// The text between double quotes in its debug form: backslash escapes, and \u{hex} for every
// character that would not show as itself. Shared by the launch log and the readers' failure texts.
std::string debug_quoted(std::string_view text);

// "None", or "Some(\"...\")" with the text as `debug_quoted` writes it (launch log header).
std::string option_debug(const std::optional<std::string>& value);

}  // namespace pellux::util
