#include "util/fs/paths.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace pellux::util {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

// The next component after a separator run, as the Windows prefix parser splits it.
std::string_view next_component(std::string_view s, std::string_view& rest) {
  std::size_t end = 0;
  while (end < s.size() && !is_sep(s[end])) ++end;
  rest = end < s.size() ? s.substr(end + 1) : std::string_view{};
  return s.substr(0, end);
}

// Windows rules, kept on Linux because these paths come from pages and manifests written for
// Windows: "C:\x", "\\server\share", "\\?\..." and "\\.\..." are absolute.
bool is_absolute_windows(std::string_view t) {
  if (t.size() >= 2 && is_sep(t[0]) && is_sep(t[1])) {
    std::string_view rest = t.substr(2);
    if (rest.size() >= 2 && rest[0] == '?' && rest[1] == '\\' && t.substr(0, 4).find('/') == std::string_view::npos)
      return true;  // verbatim
    if (rest.size() >= 2 && rest[0] == '.' && is_sep(rest[1])) return true;  // device namespace
    std::string_view after;
    std::string_view server = next_component(rest, after);
    std::string_view tail;
    std::string_view share = next_component(after, tail);
    return !server.empty() && !share.empty();  // network share
  }
  return has_drive_prefix(t) && t.size() >= 3 && is_sep(t[2]);
}

Error dangerous(std::string_view text) {
  return fail(ErrorKind::Invalid, "Chemin dangereux interdit: " + std::string(text));
}

// The path with every link resolved as far as it exists (the rest kept as written).
std::filesystem::path resolved(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
  return ec ? std::filesystem::path() : out;
}

bool is_under(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto [stop, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  (void)at;
  return stop == outer.end();
}

}  // namespace

RelativePathReading read_relative_path(std::string_view text) {
  using Verdict = RelativePathReading::Verdict;
  if (is_absolute_windows(text)) return {Verdict::Absolute, {}};
  if (!text.empty() && is_sep(text[0])) return {Verdict::Dangerous, {}};  // root without a prefix
  if (has_drive_prefix(text)) return {Verdict::Dangerous, {}};            // drive without a root: "C:name"
  std::filesystem::path out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") return {Verdict::Dangerous, {}};
    // A NUL ends the name at the system call: "..\0" would reach the parent folder.
    if (part.find('\0') != std::string_view::npos) return {Verdict::Dangerous, {}};
    out /= std::string(part);
  }
  return {Verdict::Plain, std::move(out)};
}

Result<std::filesystem::path> safe_relative_path(std::string_view text) {
  RelativePathReading reading = read_relative_path(text);
  switch (reading.verdict) {
    case RelativePathReading::Verdict::Absolute:
      return fail(ErrorKind::Invalid, "Chemin absolu interdit: " + std::string(text));
    case RelativePathReading::Verdict::Dangerous:
      return dangerous(text);
    case RelativePathReading::Verdict::Plain:
      break;
  }
  return std::move(reading.path);
}

Result<std::filesystem::path> join_inside(const std::filesystem::path& root, std::string_view relative) {
  auto rel = safe_relative_path(relative);
  if (!rel) return rel;
  if (rel->empty()) return dangerous(relative);
  std::filesystem::path joined = root / *rel;
  if (rel->has_parent_path()) {
    const std::filesystem::path real_root = resolved(root);
    const std::filesystem::path real_parent = resolved(joined.parent_path());
    if (real_root.empty() || real_parent.empty() || !is_under(real_parent, real_root)) return dangerous(relative);
  }
  return joined;
}

std::string relative_place(std::string_view text) {
  auto relative = safe_relative_path(text);
  if (relative && !relative->empty()) return relative->native();
  // No guarded path holds a NUL.
  return std::string(1, '\0').append(text);
}

}  // namespace pellux::util
