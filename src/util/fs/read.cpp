/*
 * Reads whole files and ZIP members into memory under a byte ceiling. open_regular_file checks the
 * open file with fstat and refuses anything but a regular file, so no byte is read from a pipe or
 * device. read_regular_file rejects a declared size past the ceiling, then reads through
 * read_bounded. read_zip_member uses the same loop with zip_fread as its source. The _limited
 * variants turn every failure into nothing, and read_zip_member_limited hands its descriptor to
 * libzip.
 */
#include "util/fs/read.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>

#include "util/fd_io.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::util {
namespace {

// Reads through `read` (bytes read, 0 at the end, negative on failure) until the end, stopping
// one byte past `limit`: the declared size may lie or the file may grow meanwhile.
enum class Bounded { Whole, Failed, TooLarge };
Bounded read_bounded(std::uint64_t limit, std::string& bytes,
                     const std::function<std::int64_t(char*, std::size_t)>& read) {
  constexpr std::size_t kChunk = 64 * 1024;
  while (bytes.size() <= limit) {
    // Never asks for more than limit+1 bytes in all. With limit 10 and nothing read yet, want is
    // min(65536, 11) = 11. If all 11 arrive, the size passes the limit, the loop stops and the
    // result is TooLarge. If 10 arrive, the next want is 1, and a read of 0 gives Whole.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit + 1 - bytes.size()));
    std::size_t at = bytes.size();
    bytes.resize(at + want);
    std::int64_t n = read(bytes.data() + at, want);
    if (n < 0) return Bounded::Failed;
    // Trims the reserved room back to the bytes actually read.
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) return Bounded::Whole;
  }
  return Bounded::TooLarge;
}

Error zip_failure(zip_error_t* error) { return fail(ErrorKind::Io, zip_error_strerror(error)); }
// Builds libzip's text for a bare error code, then frees the error.
Error zip_failure(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  Error out = zip_failure(&error);
  zip_error_fini(&error);
  return out;
}

}  // namespace

// ENOTDIR covers a path component that is not a folder; ELOOP covers a link refused by O_NOFOLLOW;
// EINVAL is what open_regular_file sets for a pipe, device or socket.
bool no_regular_file(int err) {
  return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EINVAL || err == ENXIO;
}

UniqueFd open_regular_file(const std::filesystem::path& path, struct stat* info, int* err, bool follow_links) {
  // O_NONBLOCK lets opening a pipe that has no writer return at once instead of waiting.
  UniqueFd fd = open_fd(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  if (!fd) {
    *err = errno;
    return fd;
  }
  if (::fstat(fd.get(), info) != 0) {
    *err = errno;
    return UniqueFd();
  }
  if (!S_ISREG(info->st_mode)) {
    *err = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  return fd;
}

Error too_large_error(std::string_view name, std::uint64_t ceiling) {
  return fail(ErrorKind::Invalid, "Fichier trop volumineux: " + std::string(name) + " (limite " +
                                      std::to_string(ceiling / kMiB) + " Mio).");
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t ceiling, struct stat* info) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular_file(path, &st, &err);
  if (!fd) return io_error(err);
  const std::string name = utf8_lossy(path.filename().native());
  // A declared size already past the ceiling is refused before any byte is read; the bounded read
  // below still catches a file that grows.
  if (static_cast<std::uint64_t>(st.st_size) > ceiling) return too_large_error(name, ceiling);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  switch (read_bounded(ceiling, out, [&fd](char* buf, std::size_t n) { return read_some(fd.get(), buf, n); })) {
    case Bounded::Failed: return io_error(errno);
    case Bounded::TooLarge: return too_large_error(name, ceiling);
    case Bounded::Whole: break;
  }
  // info is filled only when the whole file has been read.
  if (info != nullptr) *info = st;
  return out;
}

Result<std::string> read_file_utf8(const std::filesystem::path& path, std::uint64_t ceiling) {
  auto bytes = read_regular_file(path, ceiling);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(ErrorKind::Invalid, std::string(kInvalidUtf8Text));
  return bytes;
}

std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
  auto bytes = read_regular_file(path, limit);
  return bytes ? std::optional<std::string>(std::move(bytes).value()) : std::nullopt;
}

Result<std::string> read_zip_member(zip_t* archive, std::string_view name, std::uint64_t ceiling) {
  const std::string member(name);
  // ZIP_FL_ENC_RAW compares the name with the member's stored bytes, with no encoding conversion.
  zip_int64_t index = zip_name_locate(archive, member.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return fail(ErrorKind::NotFound, member + " absent");
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &zs) != 0) return zip_failure(zip_get_error(archive));
  // The early refusal applies only when the archive records a size; read_bounded enforces the
  // ceiling either way.
  if ((zs.valid & ZIP_STAT_SIZE) != 0 && zs.size > ceiling) return too_large_error(member, ceiling);
  zip_file_t* zf = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (zf == nullptr) return zip_failure(zip_get_error(archive));
  std::string out;
  Bounded read = read_bounded(ceiling, out, [zf](char* buf, std::size_t n) -> std::int64_t { return zip_fread(zf, buf, n); });
  // The result is settled first, so zf is closed on every path. A close failure replaces only a
  // success, which leaves a read error's own text in place.
  Result<std::string> result = std::move(out);
  if (read == Bounded::Failed) result = zip_failure(zip_file_get_error(zf));
  if (read == Bounded::TooLarge) result = too_large_error(member, ceiling);
  // A member read to its end has had its checksum verified by libzip.
  if (int code = zip_fclose(zf); code != 0 && result) result = zip_failure(code);
  return result;
}

std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular_file(archive, &st, &err);
  if (!fd) return std::nullopt;
  int zip_error = 0;
  UniqueZip za(zip_fdopen(fd.get(), ZIP_RDONLY, &zip_error));
  if (!za) return std::nullopt;
  // Released only after zip_fdopen succeeds; on failure the UniqueFd still owns the descriptor and
  // closes it.
  fd.release();  // the archive owns the descriptor now
  auto bytes = read_zip_member(za.get(), name, limit);
  return bytes ? std::optional<std::string>(std::move(bytes).value()) : std::nullopt;
}

}  // namespace pellux::util
