#pragma once
// Text rules of the records: Unicode white space, counts in scalar values, full lower-casing,
// lossy UTF-8 decoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellux::util {

bool is_valid_utf8(std::string_view bytes);

// One decoding step at byte `at` (< text.size()): the scalar value and its length in bytes, or,
// for invalid bytes, a negative value and the length of their maximal invalid subpart.
struct Utf8Step {
  std::int32_t value;
  std::size_t length;
};
Utf8Step utf8_step(std::string_view text, std::size_t at);

// Each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The same, then cut at `limit` bytes on a character's boundary with "…" after what is kept. Only
// what is kept is converted, so a huge text costs no copy.
std::string utf8_lossy_cut(std::string_view bytes, std::size_t limit);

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

// A-Z lowered, every other byte kept; the same in every locale (schemes, extensions, names).
std::string ascii_lower(std::string_view text);

}  // namespace pellux::util
