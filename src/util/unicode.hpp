#pragma once
// Text rules of the records: Unicode white space, counts in scalar values, full lower-casing,
// lossy UTF-8 decoding.
#include <cstddef>
#include <string>
#include <string_view>

namespace pellux::util {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Trims characters with the Unicode White_Space property at both ends (input must be UTF-8).
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);
bool is_unicode_blank(std::string_view text);  // empty or only white space

// The first `count` scalar values of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);
std::size_t char_count(std::string_view text);

// Full lower-casing with the root locale (final sigma, İ, ...).
std::string to_lower_full(std::string_view text);

}  // namespace pellux::util
