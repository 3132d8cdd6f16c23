#include "util/fd_io.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pellux::util {

namespace {

template <class Write>
int write_every_byte(std::string_view bytes, const Write& write) {
  while (!bytes.empty()) {
    ssize_t n = write(bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  return write_every_byte(bytes, [fd](std::string_view left) { return ::write(fd, left.data(), left.size()); });
}

int send_all(int fd, std::string_view bytes) {
  return write_every_byte(bytes, [fd](std::string_view left) {
    return ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
  });
}

std::int64_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace pellux::util
