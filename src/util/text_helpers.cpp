#include "util/text_helpers.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "util/unicode.hpp"

namespace pellux::util {

namespace {
bool needs_debug_escape(UChar32 c) {
  if (c == ' ') return false;
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}
}  // namespace

std::vector<std::string> mask_launch_tokens(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  bool mask_next = false;
  for (const auto& arg : args) {
    if (mask_next) {
      out.emplace_back("????????");
      mask_next = false;
      continue;
    }
    out.push_back(arg);
    mask_next = arg == "--accessToken" || arg == "--clientToken";
  }
  return out;
}

std::string replace_arch_placeholder(std::string_view text) {
  static constexpr std::string_view kPlaceholder = "${arch}";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(kPlaceholder, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append("64");
    pos = hit + kPlaceholder.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string natives_classifier(std::string_view text) { return replace_arch_placeholder(text); }

std::string replace_char(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out.append(to);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string debug_quoted(std::string_view value) {
  // The usual backslash escapes, and \u{hex} for every character that would not show as itself
  // (controls, format and private-use characters, unassigned code points, separators other than
  // the plain space) or that combines with the one before.
  const std::string text = utf8_lossy(value);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string out = "\"";
  int32_t i = 0;
  while (i < length) {
    const int32_t begin = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (needs_debug_escape(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(text, static_cast<std::size_t>(begin), static_cast<std::size_t>(i - begin));
    }
  }
  out += '"';
  return out;
}

std::string option_debug(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(" + debug_quoted(*value) + ")";
}

std::size_t count_entries_of_type(const nlohmann::json& files, std::string_view type) {
  if (!files.is_object()) return 0;
  std::size_t count = 0;
  for (const auto& [name, entry] : files.items()) {
    if (!entry.is_object()) continue;
    auto it = entry.find("type");
    if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == type) ++count;
  }
  return count;
}

}  // namespace pellux::util
