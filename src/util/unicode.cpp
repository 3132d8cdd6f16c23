/*
 * Decodes UTF-8 with ICU's U8_NEXT and U8_PREV macros to validate, repair, cut, trim and count
 * text by scalar values, and lowers case either fully through ICU or only for the bytes A-Z.
 * utf8_step is the single bounded decoding step that the validity check and both lossy converters
 * share. An invalid sequence comes back as a negative value with the length of its maximal invalid
 * subpart, which is what makes each such subpart count once. The trimming and counting functions
 * decode the whole text with int32_t offsets.
 */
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

Utf8Step utf8_step(std::string_view text, std::size_t at) {
  // A window of at most 4 bytes keeps the offsets within ICU's int32_t at any text length.
  auto window = static_cast<int32_t>(std::min<std::size_t>(text.size() - at, 4));
  int32_t j = 0;
  UChar32 c;
  U8_NEXT(bytes_of(text) + at, j, window, c);  // on error, j covers the maximal invalid subpart
  return {c, static_cast<std::size_t>(j)};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Step step = utf8_step(bytes, i);
    if (step.value < 0) return false;
    i += step.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(bytes[i]);
      ++i;
      continue;
    }
    Utf8Step step = utf8_step(bytes, i);
    if (step.value < 0) {
      // One U+FFFD stands for the whole invalid subpart, however many bytes it spans.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

std::string utf8_lossy_cut(std::string_view bytes, std::size_t limit) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  // The extra 3 bytes leave room for the ellipsis.
  out.reserve(std::min(bytes.size(), limit) + 3);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string_view next;
    std::size_t length = 1;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      next = bytes.substr(i, 1);
    } else {
      Utf8Step step = utf8_step(bytes, i);
      // The loop advances by the source bytes, not by the three bytes of the replacement.
      length = step.length;
      next = step.value < 0 ? kReplacement : bytes.substr(i, step.length);
    }
    // The test runs before appending, so the ellipsis is added only when something is left out.
    // With limit 4, "abcdé" keeps "abcd" and the two-byte é turns it into "abcd…", while "abcd"
    // alone comes back unchanged. The result may pass the limit by the ellipsis's own bytes.
    if (out.size() + next.size() > limit) {
      out += "…";
      return out;
    }
    out += next;
    i += length;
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
    // Invalid bytes end the trimming just as a non-space character would.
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
  // An invalid sequence counts as one step here, as it does in char_count.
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
  // The root locale applies no language-specific casing rules.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace pellux::util
