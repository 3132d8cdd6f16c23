/*
 * Turns version text into up to three numbers and compares them as a sequence.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>

#include "util/unicode.hpp"

namespace pellux::updater {
namespace {

std::uint64_t part_value(std::string_view part) {
  // Any non-digit makes the whole part 0, so "3rc1" reads as 0.
  if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return 0;  // above u64: 0
  return value;
}

}  // namespace

std::vector<std::uint64_t> parse_version_parts(std::string_view text) {
  std::string_view rest = util::trim_unicode(text);
  while (rest.starts_with('v')) rest.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  // Parts after the third are never read: "v1.2.3-beta" stops at [1, 2, 3].
  while (parts.size() < 3) {
    std::size_t cut = rest.find_first_of(".-+");
    parts.push_back(part_value(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return parts;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto a = parse_version_parts(candidate);
  auto b = parse_version_parts(current);
  a.resize(3, 0);
  b.resize(3, 0);
  // Vectors compare element by element: [1, 10, 0] > [1, 9, 5], while "1.2" and "1.2.0" are equal,
  // so neither is newer.
  return a > b;
}

}  // namespace pellux::updater
