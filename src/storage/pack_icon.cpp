#include "storage/pack_icon.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace pellux::storage {
namespace {

// Opens a regular file only: a FIFO or device named like a pack must not block or stream forever.
int open_regular(const std::filesystem::path& path, struct stat* st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads through `read` (bytes read, 0 at the end, negative on failure) until the end, stopping
// one byte past `limit`: the declared size may lie or the file may grow meanwhile.
std::optional<std::string> read_bounded(std::size_t limit, const std::function<std::int64_t(char*, std::size_t)>& read) {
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

std::optional<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
  struct stat st {};
  int fd = open_regular(path, &st);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  if (static_cast<std::uint64_t>(st.st_size) <= limit) {
    out = read_bounded(limit, [fd](char* buf, std::size_t n) -> std::int64_t {
      for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR) continue;
        return got;
      }
    });
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_zip_member_limited(const std::filesystem::path& archive, std::string_view name,
                                                   std::size_t limit) {
  struct stat st {};
  int fd = open_regular(archive, &st);
  if (fd < 0) return std::nullopt;
  int error = 0;
  zip_t* za = zip_fdopen(fd, ZIP_RDONLY, &error);  // owns fd from here on success
  if (za == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> out;
  std::string member(name);
  zip_int64_t index = zip_name_locate(za, member.c_str(), ZIP_FL_ENC_RAW);
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (index >= 0 && zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &zs) == 0 &&
      (zs.valid & ZIP_STAT_SIZE) != 0 && zs.size <= limit) {
    if (zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0)) {
      out = read_bounded(limit, [zf](char* buf, std::size_t n) -> std::int64_t { return zip_fread(zf, buf, n); });
      // A member read to its end has had its checksum verified by libzip; a failure drops it.
      if (zip_fclose(zf) != 0) out.reset();
    }
  }
  zip_discard(za);
  return out;
}

}  // namespace pellux::storage
