/*
 * Opens a TCP connection without blocking, so that the connect wait can be bounded by poll, then
 * switches the socket back to blocking so that reads and writes wait under the socket's
 * SO_RCVTIMEO and SO_SNDTIMEO. Before each send or recv, arm resets that time-out to the smaller
 * of the stream's own time-out and what is left before its deadline, so set_read_timeout,
 * set_write_timeout and set_deadline work together. Moves hand over the descriptor and leave the
 * source at -1, so only one object closes it.
 */
#include "platform/tcp_stream.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pellux::platform {

namespace {

// Every failure here is ErrorKind::Network, with strerror's text for the errno.
Error system_error(int errnum) { return fail(ErrorKind::Network, std::strerror(errnum)); }

Status set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  // A zero time-out would mean "wait for ever" to the system.
  auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval tv{};
  // For example, 1500 ms gives tv_sec 1 and tv_usec 500000.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return system_error(errno);
  return {};
}

socklen_t fill_sockaddr(const SocketAddress& address, sockaddr_storage& out) {
  // Zeroing first leaves the fields not set below (IPv6 flow info, padding) at 0. The returned
  // length matches the family, so connect reads only that part.
  std::memset(&out, 0, sizeof out);
  if (!address.ipv6) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(address.port);
  std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
  v6->sin6_scope_id = address.scope_id;
  return sizeof(sockaddr_in6);
}

// Waits until the non-blocking connect of `fd` ends; answers its errno (0: connected).
int wait_connected(int fd, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so retries after EINTR do not lengthen the total wait; each pass
  // waits only for what is left.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // duration_cast truncates, so less than 1 ms left counts as none and ends the wait.
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd pfd{fd, POLLOUT, 0};
    // POLLOUT fires when the connect ends, whether it succeeded or failed; SO_ERROR then tells
    // which, with 0 meaning connected.
    int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

}  // namespace

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(other.fd_),
      read_timeout_(other.read_timeout_),
      write_timeout_(other.write_timeout_),
      deadline_(other.deadline_) {
  // The moved-from stream no longer owns the descriptor, so its destructor closes nothing.
  other.fd_ = -1;
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    // The self-check keeps a self-move from closing the descriptor it is about to take.
    close();
    fd_ = other.fd_;
    read_timeout_ = other.read_timeout_;
    write_timeout_ = other.write_timeout_;
    deadline_ = other.deadline_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status TcpStream::set_read_timeout(std::chrono::milliseconds timeout) {
  PELLUX_CHECK(set_timeout(fd_, SO_RCVTIMEO, timeout));
  // The value is stored only once the socket has accepted it; arm reads it back to combine it with
  // the deadline.
  read_timeout_ = timeout;
  return {};
}

Status TcpStream::set_write_timeout(std::chrono::milliseconds timeout) {
  PELLUX_CHECK(set_timeout(fd_, SO_SNDTIMEO, timeout));
  write_timeout_ = timeout;
  return {};
}

Status TcpStream::arm(int option) const {
  if (!deadline_) return {};
  // ceil rounds up, so 0.3 ms left still gives a 1 ms wait; only with nothing left does it fail at
  // once. For example, an own time-out of 5000 ms with 1200 ms left arms 1200 ms; with no own
  // time-out (0), it arms the 1200 ms left.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return system_error(ETIMEDOUT);
  std::chrono::milliseconds own = option == SO_RCVTIMEO ? read_timeout_ : write_timeout_;
  return set_timeout(fd_, option, own.count() > 0 ? std::min(own, left) : left);
}

Status TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    PELLUX_CHECK(arm(SO_SNDTIMEO));
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal. A partial send
    // drops the sent prefix, and the next pass re-arms for the rest.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

Status TcpStream::read_exact(void* out, std::size_t count) {
  auto* at = static_cast<char*>(out);
  while (count > 0) {
    PELLUX_CHECK(arm(SO_RCVTIMEO));
    // recv may return fewer bytes than asked for; re-arming on each pass keeps a slow trickle from
    // outlasting the deadline.
    ssize_t got = ::recv(fd_, at, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    // recv returning 0 means the peer closed before `count` bytes arrived.
    if (got == 0) return fail(ErrorKind::Network, std::string(kEndOfStreamText));
    at += got;
    count -= static_cast<std::size_t>(got);
  }
  return {};
}

Result<std::uint8_t> TcpStream::read_byte() {
  std::uint8_t byte = 0;
  PELLUX_CHECK(read_exact(&byte, 1));
  return byte;
}

Result<TcpStream> tcp_connect(const SocketAddress& to, std::chrono::milliseconds timeout) {
  sockaddr_storage address;
  socklen_t length = fill_sockaddr(to, address);
  // The stream owns the descriptor from here on, so each early return below closes it; if socket
  // failed, fd is -1 and nothing is closed. SOCK_CLOEXEC keeps started processes from inheriting
  // the socket.
  TcpStream stream(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  int fd = stream.native_handle();
  if (fd < 0) return system_error(errno);
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    // EINPROGRESS is the usual answer of a non-blocking connect; any other errno fails at once.
    error = errno == EINPROGRESS ? wait_connected(fd, timeout) : errno;
  }
  if (error != 0) return system_error(error);
  // Back to blocking: reads and writes wait under the socket's own time-outs.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
  return stream;
}

}  // namespace pellux::platform
