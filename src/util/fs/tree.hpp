#pragma once
// Creating and removing folder trees.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::util {

// The launcher's own folders (data folder, instances).
inline constexpr mode_t kPrivateFolderMode = 0700;
// Folders that belong to the game (screenshots, resourcepacks, ...): open as the umask allows.
inline constexpr mode_t kGameFolderMode = 0777;

// Creates `folder` with its missing parents (`mode` for each new one). An existing folder is no
// error; anything else in the way fails with the system's text ("File exists (os error 17)" for
// a file where the folder should be).
Status create_folders(const std::filesystem::path& folder, mode_t mode);

// Opens the folder `relative` (plain names) below the open folder `root_fd`, creating each missing
// folder (`mode`) and never passing a symbolic link: each step is created and opened relative to
// the one before, so what is checked is what is used. A link (or anything but a folder) on the way
// fails with kind Invalid; other failures give the system's text.
Result<UniqueFd> open_folders_beneath(int root_fd, const std::filesystem::path& relative, mode_t mode);

// Removes what `path` names without ever following a symbolic link: a link goes as a link, a
// file as a file, a folder with everything inside it. Nothing there is no error; on a failure
// what was removed before it stays removed.
Status remove_tree(const std::filesystem::path& path);

// How long a temporary of ours must have been left unchanged before a sweep takes it: a process
// still writing one (another launcher's transfer) keeps touching it.
inline constexpr std::chrono::seconds kStaleTemporaryAge{10 * 60};

// Whether `name` reads ".{a name}{mark}{count characters that `filler` accepts}": how our writers
// name a temporary beside the file it becomes.
bool is_temporary_sibling(std::string_view name, std::string_view mark, std::size_t count, bool (*filler)(char));

// Removes the entries of `folder` whose name `is_ours` accepts and that have not been modified for
// the stale age, the way remove_tree does (a link as a link, a folder whole). Only our own
// temporaries left by a killed process are meant: callers pass their writer's exact name pattern.
// Best effort: a missing folder or a failed removal is not reported.
void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& is_ours);

namespace seams {
// Replaces the stale age (tests only); `reset` restores it.
void set_stale_temporary_age(std::chrono::seconds age);
void reset_stale_temporary_age();
}  // namespace seams

}  // namespace pellux::util
