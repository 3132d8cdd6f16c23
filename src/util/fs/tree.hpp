#pragma once
// Creating and removing folder trees.
#include <sys/types.h>

#include <filesystem>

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

// Removes what `path` names without ever following a symbolic link: a link goes as a link, a
// file as a file, a folder with everything inside it. Nothing there is no error; on a failure
// what was removed before it stays removed.
Status remove_tree(const std::filesystem::path& path);

}  // namespace pellux::util
