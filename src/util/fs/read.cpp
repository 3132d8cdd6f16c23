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

// Opens a regular file only, without waiting on a pipe that has no writer; else the errno of
// the failure (EISDIR for a folder, EINVAL for another kind of file).
UniqueFd open_regular(const std::filesystem::path& path, struct stat* st, int* err) {
  UniqueFd fd = open_fd(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!fd) {
    *err = errno;
    return fd;
  }
  if (::fstat(fd.get(), st) != 0) {
    *err = errno;
    return UniqueFd();
  }
  if (!S_ISREG(st->st_mode)) {
    *err = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    return UniqueFd();
  }
  return fd;
}

// Reads through `read` (bytes read, 0 at the end, negative on failure) until the end, stopping
// one byte past `limit`: the declared size may lie or the file may grow meanwhile.
std::optional<std::string> read_bounded(std::size_t limit,
                                        const std::function<std::int64_t(char*, std::size_t)>& read) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string bytes;
  while (bytes.size() <= limit) {
    std::size_t want = std::min(kChunk, limit + 1 - bytes.size());
    std::size_t at = bytes.size();
    bytes.resize(at + want);
    std::int64_t n = read(bytes.data() + at, want);
    if (n < 0) return std::nullopt;
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, struct stat* info) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular(path, &st, &err);
  if (!fd) return io_error(err);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    std::int64_t n = read_some(fd.get(), buf, sizeof buf);
    if (n < 0) return io_error(errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (info != nullptr) *info = st;
  return out;
}

Result<std::string> read_file_utf8(const std::filesystem::path& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(ErrorKind::Invalid, std::string(kInvalidUtf8Text));
  return bytes;
}

std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular(path, &st, &err);
  if (!fd || static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
  return read_bounded(limit, [&fd](char* buf, std::size_t n) { return read_some(fd.get(), buf, n); });
}

std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit) {
  struct stat st {};
  int err = 0;
  UniqueFd fd = open_regular(archive, &st, &err);
  if (!fd) return std::nullopt;
  int zip_error = 0;
  UniqueZip za(zip_fdopen(fd.get(), ZIP_RDONLY, &zip_error));
  if (!za) return std::nullopt;
  fd.release();  // the archive owns the descriptor now

  std::string member(name);
  zip_int64_t index = zip_name_locate(za.get(), member.c_str(), ZIP_FL_ENC_RAW);
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (index < 0 || zip_stat_index(za.get(), static_cast<zip_uint64_t>(index), 0, &zs) != 0 ||
      (zs.valid & ZIP_STAT_SIZE) == 0 || zs.size > limit) {
    return std::nullopt;
  }
  zip_file_t* zf = zip_fopen_index(za.get(), static_cast<zip_uint64_t>(index), 0);
  if (zf == nullptr) return std::nullopt;
  auto out = read_bounded(limit, [zf](char* buf, std::size_t n) -> std::int64_t { return zip_fread(zf, buf, n); });
  // A member read to its end has had its checksum verified by libzip; a failure drops it.
  if (zip_fclose(zf) != 0) return std::nullopt;
  return out;
}

}  // namespace pellux::util
