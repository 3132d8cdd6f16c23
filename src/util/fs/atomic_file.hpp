#pragma once
// Files are replaced whole: the new text goes to a temporary file in the same folder, is flushed
// to disk, then renamed over the old file, so a crash never leaves a truncated file.
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

// Permission bits of a written file.
enum class FileMode {
  Private,  // 0600: the launcher's own store files
  Game,     // the replaced file's bits, else 0644: files that belong to the game (options.txt, downloads)
};

// Writes `content` as the whole file at `path` (a link there is replaced, not followed).
// Failures give io_error_text; the old file, if any, is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content, FileMode mode);

// Test seam: called after the temporary file is written and synced, before the rename. Returning
// false stops there as if the process had died (the temporary file stays, the write reports failure).
using BeforeRenameHook = std::function<bool(const std::filesystem::path& temp_path)>;
void set_before_rename_hook(BeforeRenameHook hook);

}  // namespace pellux::util
