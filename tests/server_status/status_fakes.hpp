#pragma once
// Peers of the status probe, all on this machine: a Minecraft server on a 127.0.0.x (or ::1)
// socket whose answer to each connection a test scripts byte by byte, and a resolver answering
// from a table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/resolver.hpp"
#include "server_status/server_ping.hpp"
#include "server_status/status_target.hpp"

namespace pellux::server_status::testing {

// ---- frames ------------------------------------------------------------------------------------

inline std::string varint(std::int32_t value) {
  std::string out;
  write_varint(out, value);
  return out;
}

// A well-formed status answer carrying `json`.
inline std::string status_reply(std::string_view json) {
  std::string body = varint(0) + varint(static_cast<std::int32_t>(json.size())) + std::string(json);
  return varint(static_cast<std::int32_t>(body.size())) + body;
}

// A legacy answer: 0xFF, the length in UTF-16 units, the text in UTF-16 big-endian.
inline std::string legacy_reply(std::u16string_view text) {
  std::string out = "\xFF";
  out.push_back(static_cast<char>(text.size() >> 8));
  out.push_back(static_cast<char>(text.size() & 0xFF));
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  }
  return out;
}

// The legacy text of servers from 1.4 on: "§1", protocol, version, message, online, max.
inline std::u16string legacy_text(std::u16string_view online, std::u16string_view max) {
  std::u16string text = u"\u00A71";
  for (std::u16string_view part : {std::u16string_view(u"127"), std::u16string_view(u"1.4.2"),
                                   std::u16string_view(u"Un serveur"), online, max}) {
    text.push_back(u'\0');
    text += part;
  }
  return text;
}

inline std::string players_json(std::string_view players) {
  return R"({"version":{"name":"1.20.4","protocol":765},"players":)" + std::string(players) +
         R"(,"description":{"text":"Salut"}})";
}

// ---- fake server -------------------------------------------------------------------------------

// What one connection asked.
struct SeenRequest {
  bool legacy = false;
  std::int32_t protocol = 0;
  std::string host;
  std::uint16_t port = 0;
};

// How the server answers one connection, once it has read the request.
struct Reply {
  std::string bytes;                        // written as they are; empty: closes without a word
  bool silent = false;                      // keeps the connection open and never answers
  std::chrono::milliseconds byte_pause{0};  // pause between bytes (a slow server)
};

using Script = std::function<Reply(const SeenRequest&)>;

// Answers modern requests with `modern` and legacy ones with `legacy`.
inline Script answer(Reply modern, Reply legacy) {
  return [=](const SeenRequest& r) { return r.legacy ? legacy : modern; };
}
inline Reply closes() { return Reply{}; }

class FakeMinecraftServer {
 public:
  explicit FakeMinecraftServer(Script script, const char* ip = "127.0.0.1", std::uint16_t port = 0)
      : script_(std::move(script)) {
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // An IPv6 literal ("::1") listens there, anything else on an IPv4 address.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      length = sizeof *v6;
    } else {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      ::inet_pton(AF_INET, ip, &v4->sin_addr);
      length = sizeof *v4;
    }
    listen_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    auto* addr = reinterpret_cast<sockaddr*>(&storage);
    if (::bind(listen_, addr, length) != 0 || ::listen(listen_, 16) != 0) {
      throw std::runtime_error("fake server cannot listen");
    }
    ::getsockname(listen_, addr, &length);
    port_ = ntohs(storage.ss_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~FakeMinecraftServer() {
    std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listen_);
    ::close(stop_);
  }
  FakeMinecraftServer(const FakeMinecraftServer&) = delete;
  FakeMinecraftServer& operator=(const FakeMinecraftServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` (or the stop signal); false once stopped.
  bool wait_readable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
  }
  // Waits `pause`; false when the client closed its side (or the server stops) meanwhile.
  bool pause_while_connected(int fd, std::chrono::milliseconds pause) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
    return ::poll(fds, 2, static_cast<int>(pause.count())) == 0;
  }
  bool read_exact(int fd, char* out, std::size_t count) const {
    while (count > 0) {
      if (!wait_readable(fd)) return false;
      ssize_t got = ::recv(fd, out, count, 0);
      if (got <= 0) return false;
      out += got;
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::optional<std::int32_t> read_varint_from(int fd) const {
    auto value = server_status::read_varint([&]() -> Result<std::uint8_t> {
      char c;
      if (!read_exact(fd, &c, 1)) return fail("closed");
      return static_cast<std::uint8_t>(c);
    });
    if (!value) return std::nullopt;
    return *value;
  }

  // Reads a modern handshake and status request, or the two legacy bytes.
  SeenRequest read_request(int fd) const {
    SeenRequest seen;
    char first;
    if (!read_exact(fd, &first, 1)) return seen;
    if (static_cast<std::uint8_t>(first) == 0xFE) {
      char second;
      read_exact(fd, &second, 1);
      seen.legacy = true;
      return seen;
    }
    // The frame length began with `first`: finish reading it, then the handshake body.
    std::int32_t frame_length = static_cast<std::uint8_t>(first) & 0x7F;
    if (static_cast<std::uint8_t>(first) & 0x80) {
      auto rest = read_varint_from(fd);
      if (!rest) return seen;
      frame_length |= *rest << 7;
    }
    std::string body(static_cast<std::size_t>(frame_length), '\0');
    if (!read_exact(fd, body.data(), body.size())) return seen;
    std::size_t at = 0;
    auto from_body = [&]() -> Result<std::uint8_t> {
      if (at >= body.size()) return fail("short");
      return static_cast<std::uint8_t>(body[at++]);
    };
    (void)read_varint(from_body);  // packet id
    seen.protocol = read_varint(from_body).value();
    std::int32_t host_length = read_varint(from_body).value();
    seen.host = body.substr(at, static_cast<std::size_t>(host_length));
    at += static_cast<std::size_t>(host_length);
    seen.port = static_cast<std::uint16_t>((static_cast<std::uint8_t>(body[at]) << 8) | static_cast<std::uint8_t>(body[at + 1]));
    char request[2];
    read_exact(fd, request, 2);
    return seen;
  }

  void serve(int fd) {
    SeenRequest seen = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(seen);
    }
    Reply reply = script_(seen);
    if (reply.silent) {
      pollfd stop{stop_, POLLIN, 0};
      while (::poll(&stop, 1, -1) < 0) {
      }
    } else {
      std::size_t step = reply.byte_pause.count() > 0 ? 1 : reply.bytes.size();
      for (std::size_t at = 0; at < reply.bytes.size(); at += step) {
        // A slow server stops once the client has gone (or the server stops).
        if (at > 0 && !pause_while_connected(fd, reply.byte_pause)) break;
        ::send(fd, reply.bytes.data() + at, std::min(step, reply.bytes.size() - at), MSG_NOSIGNAL);
      }
      // Close gently: the client reads every byte before it sees the end.
      ::shutdown(fd, SHUT_WR);
      char sink[256];
      while (wait_readable(fd) && ::recv(fd, sink, sizeof sink, 0) > 0) {
      }
    }
    ::close(fd);
  }

  void accept_loop() {
    while (wait_readable(listen_)) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  Script script_;
  int listen_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

// A port of 127.0.0.1 where nothing listens (taken from the system, then released).
inline std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// ---- fake resolver -----------------------------------------------------------------------------

class FakeResolver final : public platform::Resolver {
 public:
  std::map<std::string, std::vector<std::string>> hosts;  // host -> address literals
  std::map<std::string, std::vector<platform::SrvRecord>> srv;
  std::optional<Error> srv_failure;  // answered to every SRV lookup when set
  bool throws = false;

  Result<std::vector<platform::SocketAddress>> addresses(const std::string& host, std::uint16_t port,
                                                         platform::LookupDeadline) override {
    {
      std::lock_guard lock(mutex_);
      address_calls_.emplace_back(host, port);
    }
    if (throws) throw std::runtime_error("résolveur en panne");
    auto it = hosts.find(host);
    if (it == hosts.end()) return fail(ErrorKind::NotFound, "Name or service not known");
    std::vector<platform::SocketAddress> out;
    for (const std::string& ip : it->second) out.push_back(platform::parse_socket_address(ip, port).value());
    return out;
  }
  Result<std::vector<platform::SrvRecord>> srv_records(const std::string& name, platform::LookupDeadline) override {
    {
      std::lock_guard lock(mutex_);
      srv_calls_.push_back(name);
    }
    if (srv_failure) return *srv_failure;
    auto it = srv.find(name);
    if (it == srv.end()) return fail(ErrorKind::NotFound, "Domain name not found");
    return it->second;
  }

  std::vector<std::pair<std::string, std::uint16_t>> address_calls() const {
    std::lock_guard lock(mutex_);
    return address_calls_;
  }
  std::vector<std::string> srv_calls() const {
    std::lock_guard lock(mutex_);
    return srv_calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::uint16_t>> address_calls_;
  std::vector<std::string> srv_calls_;
};

// Installs a resolver for one test and puts the previous one back afterwards.
class ScopedResolver {
 public:
  explicit ScopedResolver(std::shared_ptr<platform::Resolver> r) : previous_(platform::resolver()) {
    platform::set_resolver(std::move(r));
  }
  ~ScopedResolver() { platform::set_resolver(previous_); }
  ScopedResolver(const ScopedResolver&) = delete;
  ScopedResolver& operator=(const ScopedResolver&) = delete;

 private:
  std::shared_ptr<platform::Resolver> previous_;
};

// Shortens the whole probe's deadline for one test.
class ShortDeadline {
 public:
  explicit ShortDeadline(std::chrono::milliseconds deadline) { set_probe_deadline(deadline); }
  ~ShortDeadline() { set_probe_deadline(std::chrono::seconds(10)); }
};

// A status answer announcing a JSON text of nearly 2 MB, of which `sent` bytes come one per
// `pause`: each byte is on time, the whole never is.
inline Reply trickle(std::chrono::milliseconds pause, std::size_t sent = 200) {
  std::string frame = varint(2'000'000) + varint(0) + varint(1'999'990);
  return Reply{frame + std::string(sent, ' '), false, pause};
}

// Shortens the probe's time-outs for one test.
class ShortTimeouts {
 public:
  explicit ShortTimeouts(std::chrono::milliseconds timeout = std::chrono::milliseconds(200)) {
    set_probe_timeout(timeout);
  }
  ~ShortTimeouts() { set_probe_timeout(std::chrono::seconds(4)); }
};

}  // namespace pellux::server_status::testing
