#pragma once
// Unpacking a library's natives jar into the native-library folder of one launch, and the record
// of the process that folder serves.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace pellux::minecraft {

// Writes every entry of the jar below `natives_dir` (a link in an entry's place is replaced, never
// written through), keeping sub-folders, except folder entries
// and those under "META-INF/". Entry names go through the relative-path guard first ("Chemin
// absolu interdit: {}" / "Chemin dangereux interdit: {}"). Failures: "Native absent {jar}: {os
// error}" when the jar cannot be opened (a pipe or a device there is not), else the ZIP reader's or the system's text; files
// written before a failure stay.
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir);

// `{natives folder}/.pellux-game`: "{pid} {start time}" of the process the folder serves (the
// launcher while it prepares the launch, then the game), so a clean-up by another launcher
// process can tell a running game's folder from a leftover.
inline constexpr std::string_view kNativesOwnerFileName = ".pellux-game";

// Records `pid` and its start time as the folder's process, replacing an earlier record.
Status record_natives_owner(const std::filesystem::path& natives_dir, pid_t pid);

// Whether the process recorded in the folder still runs (same pid, same start time); none when the
// folder holds no readable record (made by an older launcher).
std::optional<bool> natives_owner_lives(const std::filesystem::path& natives_dir);

}  // namespace pellux::minecraft
