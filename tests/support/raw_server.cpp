#include "support/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "net/test_seams.hpp"
#include "util/fd_io.hpp"

namespace pellux::testing {

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname reads back into `*port`; any
// failure aborts the whole test binary rather than leave a server without a port.
int loopback_listener(int* port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  *port = ntohs(addr.sin_port);
  return listener;
}

// Reads until `done` says the bytes are complete, the peer closes or nothing comes for `wait_ms`.
std::string read_until(int fd, int wait_ms, const std::function<bool(const std::string&)>& done) {
  std::string bytes;
  char buffer[16384];
  // The predicate is asked before each read, so bytes already complete end at once; a predicate
  // that never says done reads until the peer closes or `wait_ms` passes in silence.
  while (!done(bytes)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) break;
    std::int64_t n = util::read_some(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Compares only the prefix's length, ignoring ASCII case, so "CONNECTION: close" matches
// "connection:" as header names require.
bool starts_with_ci(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The listener exists before the thread starts, so `port()` and `url()` are valid as soon as the
// constructor returns.
RawServer::RawServer(std::function<std::string(const std::string& head)> answer) : answer_(std::move(answer)) {
  listener_ = loopback_listener(&port_);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  // `serve` sees the flag at its next poll, and the listener is closed only after the thread that
  // uses it has been joined.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void RawServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    std::string head;
    char buffer[4096];
    // Only the head is read, up to the first blank line; a silent client (2 s), a close or
    // stopping ends the read, and whatever arrived, even nothing, is still recorded and answered.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd c{conn, POLLIN, 0};
      if (stopping_ || ::poll(&c, 1, 2000) <= 0) break;
      std::int64_t n = util::read_some(conn, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      heads_.push_back(head);
    }
    (void)util::send_all(conn, answer_(head));
    ::shutdown(conn, SHUT_RDWR);
    ::close(conn);
  }
}

ScopedHttpsProxy::ScopedHttpsProxy(Fault fault)
    : server_([fault](const std::string&) -> std::string {
        return fault == Fault::Refuses ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                                       : "HTTP/1.1 200 Connection established\r\n\r\n";
      }),
      https_proxy_("https_proxy", server_.url()),
      no_proxy_("no_proxy", std::nullopt),
      no_proxy_upper_("NO_PROXY", std::nullopt) {}

}  // namespace pellux::testing

namespace pellux::testing {

ClosingFront::ClosingFront(const FixtureServer& behind) : behind_port_(behind.port()) {
  int port = 0;
  listener_ = loopback_listener(&port);
  net::testing::set_connect_to({"127.0.0.1:" + std::to_string(behind_port_) + ":127.0.0.1:" + std::to_string(port)});
  thread_ = std::thread([this] { serve(); });
}

ClosingFront::~ClosingFront() {
  stopping_ = true;
  thread_.join();
  {
    std::unique_lock lock(mutex_);
    // Waiting until `active_` is zero keeps detached relay threads from touching `mutex_`,
    // `dropped_` or `behind_port_` after the object is gone.
    idle_.wait(lock, [this] { return active_ == 0; });
  }
  ::close(listener_);
  net::testing::set_connect_to({});
}

void ClosingFront::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++active_;
    }
    // A thread per connection keeps a client that holds one connection open from blocking the
    // accepting of others.
    std::thread([this, conn] {
      relay(conn);
      ::close(conn);
      std::lock_guard lock(mutex_);
      if (--active_ == 0) idle_.notify_all();
    }).detach();
  }
}

// The answer of the server behind to one request head, as the client will read it.
std::string ClosingFront::answer(std::string head) const {
  // Each request opens a new connection to the server behind, so the client's connection never
  // depends on the behind server's keep-alive.
  int back = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(behind_port_));
  if (back < 0 || ::connect(back, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (back >= 0) ::close(back);
    return {};
  }
  // The server behind closes after its answer, so the answer ends where its bytes do.
  head.insert(head.find("\r\n") + 2, "Connection: close\r\n");
  std::string answer;
  if (util::send_all(back, head) == 0) answer = read_until(back, 10000, [](const std::string&) { return false; });
  ::close(back);
  // An unreachable or silent server behind leaves no head, and the empty result makes `relay`
  // close the client's connection.
  std::size_t end_of_head = answer.find("\r\n\r\n");
  if (end_of_head == std::string::npos) return {};
  // The client is not told that the connection ends.
  std::string relayed;
  std::size_t at = 0;
  // Walks the header lines up to the last one's CRLF; the blank line and the body are appended
  // unchanged afterwards.
  while (at < end_of_head + 2) {
    std::size_t eol = answer.find("\r\n", at);
    std::string_view line(answer.data() + at, eol + 2 - at);
    if (!starts_with_ci(line, "connection:") && !starts_with_ci(line, "keep-alive:")) relayed.append(line);
    at = eol + 2;
  }
  relayed.append(answer, end_of_head + 2);
  return relayed;
}

void ClosingFront::relay(int conn) {
  const auto has_head = [](const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; };
  for (bool used = false;; used = true) {
    // A used connection waits a moment for the client's next request: one that comes is the
    // reuse of a connection the server meant to end.
    std::string head = read_until(conn, used ? 200 : 2000, has_head);
    if (!has_head(head)) return;
    if (used) {
      const std::string line = head.substr(0, head.find("\r\n"));
      std::lock_guard lock(mutex_);
      // Counted only on reused connections, per request line: the first two such repeats of "GET
      // /x HTTP/1.1" see 0 and 1 and are dropped, and the third sees 2 and is answered.
      if (dropped_[line]++ < kDropsPerRequest) return;  // closed unanswered
    }
    std::string relayed = answer(head);
    // Any failure ends the relay, and the calling thread then closes `conn`.
    if (relayed.empty() || util::send_all(conn, relayed) != 0) return;
  }
}

}  // namespace pellux::testing
