/*
 * Text helpers for launch arguments and library names: token masking for logs, ${arch}
 * substitution and single-character replacement, each returning a new string.
 */
#include "minecraft/game_text.hpp"

namespace pellux::minecraft {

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
    // Scans forward from pos and never rescans replaced text, so "a${arch}b${arch}" becomes
    // "a64b64".
    std::size_t hit = text.find(kPlaceholder, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append("64");
    pos = hit + kPlaceholder.size();
  }
  out.append(text.substr(pos));
  return out;
}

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

}  // namespace pellux::minecraft
