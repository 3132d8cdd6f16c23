#pragma once
// The launcher's data folder: `PelluxLauncher` under the user's data folder, holding
// `settings.json`, `instances` and the other store files. Resolved afresh on every call.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::storage {

inline constexpr std::string_view kDataFolderName = "PelluxLauncher";
inline constexpr std::string_view kInstancesFolderName = "instances";
inline constexpr std::string_view kDataDirMissingText = "Impossible de trouver le dossier AppData";

// Resolves only; creates nothing.
Result<std::filesystem::path> data_dir();
// Resolves and creates the data folder (mode 0700) with its missing parents.
Result<std::filesystem::path> ensure_data_dir();
// `instances` in the data folder; resolves only.
Result<std::filesystem::path> instances_dir();

// Creates `instances` (and so the data folder) and writes the default `settings.json` when there
// is none. An existing settings file is never checked or rewritten.
Status ensure_data_layout();

// Removes the temporaries that killed store writes left (util::is_atomic_temporary_name), once
// stale (util::sweep_stale_temporaries): beside the files of the data folder, half-made instance
// folders in `instances`, and beside each instance's files. Best effort; run at start-up.
void sweep_store_temporaries();

// Empty text when the file is missing; invalid UTF-8 becomes U+FFFD. Read under options.txt's
// ceiling, the one file it serves.
Result<std::string> read_text_or_empty(const std::filesystem::path& path);

}  // namespace pellux::storage
