#include "util/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace pellux::util {
namespace {

// ICU's U8_* macros take int32_t offsets; store files are far below that.
const uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }


}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const uint8_t* s = bytes_of(bytes);
  int64_t length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    // Work on a bounded window so offsets fit ICU's int32_t.
    int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
    int32_t j = 0;
    UChar32 c;
    U8_NEXT(s + i, j, window, c);
    if (c < 0) return false;
    i += j;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const uint8_t* s = bytes_of(bytes);
  int64_t length = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      out.push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
    int32_t j = 0;
    UChar32 c;
    U8_NEXT(s + i, j, window, c);  // on error, j covers the maximal invalid subpart
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(s + i), static_cast<std::size_t>(j));
    }
    i += j;
  }
  return out;
}

std::string_view trim_unicode_start(std::string_view text) {
  const uint8_t* s = bytes_of(text);
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t next = i;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return text.substr(static_cast<std::size_t>(i));
}

std::string_view trim_unicode_end(std::string_view text) {
  const uint8_t* s = bytes_of(text);
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim_unicode(std::string_view text) { return trim_unicode_end(trim_unicode_start(text)); }

bool is_unicode_blank(std::string_view text) { return trim_unicode_start(text).empty(); }

std::string first_chars(std::string_view text, std::size_t count) {
  const uint8_t* s = bytes_of(text);
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  for (std::size_t n = 0; n < count && i < length; ++n) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
  }
  return std::string(text.substr(0, static_cast<std::size_t>(i)));
}

std::size_t char_count(std::string_view text) {
  const uint8_t* s = bytes_of(text);
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  std::size_t n = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    ++n;
  }
  return n;
}

std::string to_lower_full(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace pellux::util
