#pragma once
// Paths taken from outside input (pages, manifests, archives) and joined to a folder of ours.
// These paths were written for Windows too, so both "/" and "\" separate components and Windows
// absolute forms are refused on every system.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

// How a relative path from outside input reads: plain names (rebuilt in `path`, "" and "."
// components dropped), an absolute form (a drive and a root such as "C:\", a network share,
// "\\?\" or "\\.\"), or a dangerous one ("..", a leading separator, a drive without a root
// such as "C:x", a NUL). Callers word the refusal themselves.
struct RelativePathReading {
  enum class Verdict { Plain, Absolute, Dangerous } verdict = Verdict::Plain;
  std::filesystem::path path;
};
RelativePathReading read_relative_path(std::string_view text);

// A relative path of plain names. Refuses absolute paths ("Chemin absolu interdit: {}": a drive
// and a root such as "C:\", a network share, "\\?\" or "\\.\") and "..", a leading separator, a
// drive without a root ("C:x") or a NUL ("Chemin dangereux interdit: {}"), {} being the text as
// given; errors of kind Invalid. "" and "." give an empty path.
Result<std::filesystem::path> safe_relative_path(std::string_view text);

// The place a relative path from outside input names, to compare entries that name one file:
// the path safe_relative_path rebuilds, so "mods\a.jar", "./mods//a.jar" and "mods/a.jar" are one
// place while "mods/A.jar" is another. A path it refuses (or an empty one) is a place of its own
// text, which never meets a guarded one. Never touches the disk.
std::string relative_place(std::string_view text);

// `root` joined with `relative`, guaranteed to stay under `root`: `relative` must pass
// safe_relative_path and name something (an empty path is "Chemin dangereux interdit: {}"), and
// no folder on the way may be a symbolic link that leads outside `root` (same text). The last
// component is not resolved: whether a link there is followed is the caller's choice.
Result<std::filesystem::path> join_inside(const std::filesystem::path& root, std::string_view relative);

}  // namespace pellux::util
