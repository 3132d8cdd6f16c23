#pragma once
// A connected TCP socket with blocking reads and writes under per-socket time-outs. Sockets are
// never inherited by started processes (a game started meanwhile), a closed peer never raises a
// signal, and the socket is closed when its handle goes. Failure texts are the system's own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/resolver.hpp"
#include "util/result.hpp"

namespace pellux::platform {

// The text of a read that met the end of the stream before it had every byte it needed.
inline constexpr std::string_view kEndOfStreamText = "failed to fill whole buffer";

class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int native_handle() const { return fd_; }
  void close();

  // Each later read (write) call fails once it has waited this long.
  Status set_read_timeout(std::chrono::milliseconds timeout);
  Status set_write_timeout(std::chrono::milliseconds timeout);
  // Every later read and write also ends once `deadline` has passed, however slowly the bytes
  // trickle in: each wait is cut to what is left, then fails with the system's time-out text.
  void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  Status write_all(std::string_view bytes);
  // Exactly `count` bytes; the end of the stream before them fails with kEndOfStreamText.
  Status read_exact(void* out, std::size_t count);
  Result<std::uint8_t> read_byte();

 private:
  // Cuts the socket's time-out `option` to what is left before the deadline.
  Status arm(int option) const;

  int fd_ = -1;
  std::chrono::milliseconds read_timeout_{0};  // 0: none set
  std::chrono::milliseconds write_timeout_{0};
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Opens a TCP connection to `to`, waiting at most `timeout` for it.
Result<TcpStream> tcp_connect(const SocketAddress& to, std::chrono::milliseconds timeout);

}  // namespace pellux::platform
