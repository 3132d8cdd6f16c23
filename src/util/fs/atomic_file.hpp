#pragma once
// Files are replaced whole: the new text goes to a temporary file in the same folder, is flushed
// to disk, then renamed over the old file, so a crash never leaves a truncated file.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::util {

// Permission bits of a written file.
enum class FileMode {
  Private,  // 0600: the launcher's own store files
  Game,     // the replaced file's bits, else 0644: files that belong to the game (options.txt, downloads)
};

// The temporary sibling a write to a file named `file_name` goes through first:
// ".{file_name}.tmp-{12 lower-case hex digits}", fresh at each call.
std::string atomic_temporary_name(std::string_view file_name);
// Whether `name` has that form (what a killed write leaves behind).
bool is_atomic_temporary_name(std::string_view name);

// Writes `content` as the whole file at `path` (a link there is replaced, not followed).
// Failures give io_error_text; the old file, if any, is left as it was.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content, FileMode mode);

// The file that `path` names once its links are followed (one options.txt shared by several
// instances stays shared when it is replaced). A missing file is answered as it is.
Result<std::filesystem::path> link_target(const std::filesystem::path& path);

// link_target for a write the player may have refused: a file that can't be written (no write
// permission) is refused with the system's text.
Result<std::filesystem::path> writable_target(const std::filesystem::path& path);

// writable_target, then write_file_atomic beside that file with FileMode::Game: the link stays
// and points to the new content; a read-only file is refused and left as it was.
Status replace_player_file(const std::filesystem::path& path, std::string_view content);

// Copies the regular file `from` (links followed) to `to` the same way: into a temporary file
// beside `to`, flushed to disk, then renamed over `to` (a link there is replaced, not followed).
// The copy keeps the source's permission bits; the mode of `to` does not matter, only its folder's.
// A process killed meanwhile leaves `to` as it was. A failed write gives the system's own error
// (a full disk is "No space left on device").
Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens the file at `path` for writing, emptied, with `flags` added (O_APPEND...). A regular file
// with no other name is emptied in place, so a writer that still holds it goes on at the new end.
// Anything else there is never opened: a link (its target stays as it was), a pipe, a device or a
// file with other names is replaced by a new file made beside it and renamed over it, and so is a
// file that may not be opened for writing (read-only, another user's); a folder fails with the
// system's text. A missing file is created with `mode` (less the umask).
Result<UniqueFd> open_file_emptied(const std::filesystem::path& path, int flags, mode_t mode);

// Flushes a folder's entries (files renamed into it) to disk.
Status sync_folder(const std::filesystem::path& folder);

// Test seam: called after the temporary file is written and synced, before the rename. Returning
// false stops there as if the process had died (the temporary file stays, the write reports failure).
using BeforeRenameHook = std::function<bool(const std::filesystem::path& temp_path)>;
void set_before_rename_hook(BeforeRenameHook hook);

}  // namespace pellux::util
