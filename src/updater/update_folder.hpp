#pragma once
// The private folders installs download into ("PelluxLauncher-update-XXXXXX" under $TMPDIR, else
// /tmp): made per attempt, removed when the attempt fails, and swept at start-up when an earlier
// run left one behind.
#include <chrono>
#include <filesystem>

#include "util/result.hpp"

namespace pellux::updater {

// A new folder of ours (0700), so no other user can plant or swap its files.
Result<std::filesystem::path> make_update_folder();

// Removes the folders of that pattern that belong to this user and whose newest change (the
// folder's or a direct entry's) is more than a day before `now`. Best effort: what can't be read
// or removed stays. `now` is a test seam.
void remove_stale_update_folders(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace pellux::updater
