#pragma once
// Reading files whole. Only regular files are read: a named pipe or a device in place of a file
// would block the reader or stream forever, so it is refused before any byte is read.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

// The text shown when a file meant to be text holds bytes that are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The whole regular file at `path` (links followed). A folder fails with the system's text for a
// folder ("Is a directory (os error 21)"), any other kind of file with "Invalid argument (os error
// 22)"; other failures give io_error_text. `info`, when given, receives the file's metadata as
// read from the open file.
Result<std::string> read_regular_file(const std::filesystem::path& path, struct stat* info = nullptr);

// read_regular_file under the names every store uses.
inline Result<std::string> read_file_bytes(const std::filesystem::path& path) { return read_regular_file(path); }
// Same, but the content must be valid UTF-8 (else kInvalidUtf8Text, of kind Invalid).
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// The regular file at `path` (links followed), or nothing when it can't be read or holds more
// than `limit` bytes. The file is measured first and never read past the limit plus one byte.
std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// The member `name` (exact, case-sensitive, at the archive's root) of the ZIP archive at
// `archive`, or nothing when the archive or member can't be read or the member holds more than
// `limit` bytes. Same bounds as read_file_limited; the member's checksum is verified.
std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit);

}  // namespace pellux::util
