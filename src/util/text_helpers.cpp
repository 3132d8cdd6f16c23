#include "util/text_helpers.hpp"

#include <cstdio>

#include "util/unicode.hpp"

namespace pellux::util {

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

std::string option_debug(const std::optional<std::string>& value) {
  if (!value) return "None";
  // Control characters (C0, DEL and C1) are written as \u{hex}, as a debug string shows them.
  const std::string text = utf8_lossy(*value);
  std::string out = "Some(\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned control = 0x100;
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      control = b;
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      control = static_cast<unsigned char>(text[++i]);  // U+0080..U+009F
    }
    if (control < 0x100) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", control);
      out += buf;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out += "\")";
  return out;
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
