#pragma once
// Reading files whole. Only regular files are read: a named pipe or a device in place of a file
// would block the reader or stream forever, so it is refused before any byte is read.
#include <sys/stat.h>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::util {

// The text shown when a file meant to be text holds bytes that are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Ceilings of what is read whole into memory, by kind of file. A file or member past its ceiling
// is refused with too_large_error once the ceiling is reached, never held whole.
inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kStoreFileCeiling = 16 * kMiB;    // the launcher's own JSON files
inline constexpr std::uint64_t kOptionsFileCeiling = 16 * kMiB;  // the game's options.txt
inline constexpr std::uint64_t kVersionFileCeiling = 64 * kMiB;  // a stored version file
inline constexpr std::uint64_t kPackIndexCeiling = 64 * kMiB;    // a .mrpack's modrinth.index.json
inline constexpr std::uint64_t kScreenshotCeiling = 64 * kMiB;   // one screenshot

// "Fichier trop volumineux: {name} (limite {ceiling in MiB} Mio).", of kind Invalid.
Error too_large_error(std::string_view name, std::uint64_t ceiling);

// Opens the regular file at `path` for reading, without waiting on a pipe that has no writer;
// a link is followed unless `follow_links` is false. Else nothing, and `err` holds the errno of
// the failure: EISDIR for a folder, EINVAL for another kind of file, ELOOP for a link not followed.
// `info` receives the open file's metadata.
UniqueFd open_regular_file(const std::filesystem::path& path, struct stat* info, int* err, bool follow_links = true);
// Whether open_regular_file's `err` says that no regular file stands there (nothing, a link not
// followed, a pipe, a device or a socket) rather than that one could not be read. A folder
// (EISDIR) is left to the caller.
bool no_regular_file(int err);

// The whole regular file at `path` (links followed), at most `ceiling` bytes (else
// too_large_error with the file's name). A folder fails with the system's text for a folder
// ("Is a directory (os error 21)"), any other kind of file with "Invalid argument (os error 22)";
// other failures give io_error_text. `info`, when given, receives the file's metadata as read from
// the open file.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t ceiling,
                                      struct stat* info = nullptr);

// read_regular_file under the names every store uses, with the store files' ceiling unless told.
inline Result<std::string> read_file_bytes(const std::filesystem::path& path,
                                           std::uint64_t ceiling = kStoreFileCeiling) {
  return read_regular_file(path, ceiling);
}
// Same, but the content must be valid UTF-8 (else kInvalidUtf8Text, of kind Invalid).
Result<std::string> read_file_utf8(const std::filesystem::path& path, std::uint64_t ceiling = kStoreFileCeiling);

// The member `name` (exact, case-sensitive) of an open archive, whole, at most `ceiling` bytes
// (else too_large_error with the member's name); its checksum is verified. A missing member is
// NotFound; other failures give libzip's text.
Result<std::string> read_zip_member(zip_t* archive, std::string_view name, std::uint64_t ceiling);

// The regular file at `path` (links followed), or nothing when it can't be read or holds more
// than `limit` bytes. The file is measured first and never read past the limit plus one byte.
std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// The member `name` (exact, case-sensitive, at the archive's root) of the ZIP archive at
// `archive`, or nothing when the archive or member can't be read or the member holds more than
// `limit` bytes. Same bounds as read_file_limited; the member's checksum is verified.
std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit);

}  // namespace pellux::util
