#pragma once
// The per-user folder for application data: $XDG_DATA_HOME, else ~/.local/share.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace pellux::platform {

// Resolves only; creates nothing. Fails (with an empty text) when neither $XDG_DATA_HOME nor
// $HOME gives an absolute path; callers put their own words on it.
Result<std::filesystem::path> user_data_dir();

// Creates `dir` and its missing parents. A folder created here gets mode 0700 (parents too);
// an existing one is left as it is. Failures give the I/O error text.
Status create_private_dir(const std::filesystem::path& dir);

}  // namespace pellux::platform
