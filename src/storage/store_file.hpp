#pragma once
// Shared steps of the store files (internal to the storage area).
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::storage::detail {

// `name` in the data folder; resolves only.
Result<std::filesystem::path> data_file(std::string_view name);

// True when the path's metadata can be read (it exists, following links).
bool exists(const std::filesystem::path& path);

// Replaces the file whole (temporary file, sync, rename) under the file's lock; I/O failures give
// the system's text.
Status write_store_file(const std::filesystem::path& path, std::string_view text);

// Keeps a damaged file's bytes beside it as `<name>.corrupt` before it is read as empty, so the
// next save does not destroy the player's data. Best effort: nothing is reported.
void keep_corrupt_copy(const std::filesystem::path& path);

}  // namespace pellux::storage::detail
