/*
 * Writes, sends and reads on file descriptors, retrying on EINTR and returning 0 or an errno
 * value. copy_all first tries the kernel's copy_file_range, else copies through a 64 KiB buffer
 * with read_some. A byte budget set by testing::set_copy_room forces the buffered path and makes
 * writes fail with ENOSPC once it runs out.
 */
#include "util/fd_io.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include <cerrno>

namespace pellux::util {

namespace {

template <class Write>
int write_every_byte(std::string_view bytes, const Write& write) {
  while (!bytes.empty()) {
    ssize_t n = write(bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes no bytes would loop forever, so it is reported as EIO.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
// The maximum value means no budget; any other value is the number of bytes the buffered copy may
// still write.
std::atomic<std::uint64_t> copy_room{kUnbounded};

// The kernel's copy, no bytes through user space: 0 when done, else the errno of the failure.
// Where it can't copy between these files, `unsupported` says so before any byte is written.
int copy_in_kernel(int from, int to, bool& unsupported) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  bool copied_any = false;
  for (;;) {
    // Up to 1 GiB per call from the current file offsets; a return of 0 means the input is used
    // up.
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // These errors count as "unsupported" only before the first byte is copied; after that they
    // are returned as failures.
    if (!copied_any && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      unsupported = true;
      return 0;
    }
    return errno;
  }
}

}  // namespace

namespace testing {
void set_copy_room(std::optional<std::uint64_t> bytes) { copy_room.store(bytes.value_or(kUnbounded)); }
}  // namespace testing

int copy_all(int from, int to) {
  // With a budget set the kernel copy is skipped, since that copy would not count against the
  // budget.
  if (copy_room.load() == kUnbounded) {
    bool unsupported = false;
    int err = copy_in_kernel(from, to, unsupported);
    if (!unsupported) return err;
  }
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    std::int64_t n = read_some(from, buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (n == 0) return 0;
    // Each write is capped at the remaining budget: with 10 bytes left and 100 to write, 10 are
    // written, the budget drops to 0, and the next attempt fails with ENOSPC.
    int err = write_every_byte(std::string_view(buffer.data(), static_cast<std::size_t>(n)), [to](std::string_view left) -> ssize_t {
      std::uint64_t room = copy_room.load();
      if (room == 0) {
        errno = ENOSPC;
        return -1;
      }
      std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left.size(), room));
      ssize_t written = ::write(to, left.data(), size);
      if (written > 0 && room != kUnbounded) copy_room.fetch_sub(static_cast<std::uint64_t>(written));
      return written;
    });
    if (err) return err;
  }
}

int write_all(int fd, std::string_view bytes) {
  return write_every_byte(bytes, [fd](std::string_view left) { return ::write(fd, left.data(), left.size()); });
}

int send_all(int fd, std::string_view bytes) {
  return write_every_byte(bytes, [fd](std::string_view left) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE signal.
    return ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
  });
}

std::int64_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    // Other failures return -1 with errno set, and 0 means the end of the input.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace pellux::util
