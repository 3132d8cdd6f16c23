#pragma once
// Reading a resource pack's pack.png with a hard size limit: the file or archive member is
// measured before it is read and never read past the limit plus one byte.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellux::storage {

// The member `name` (exact, case-sensitive, at the archive's root) of the ZIP archive at `archive`,
// or nothing when the archive or member can't be read or the member holds more than `limit` bytes.
std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit);

// The regular file at `path` (links followed), or nothing when it can't be read or holds more
// than `limit` bytes.
std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

}  // namespace pellux::storage
