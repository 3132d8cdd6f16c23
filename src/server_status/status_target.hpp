#pragma once
// Where a server status probe connects: the host's own addresses, or else the target of its
// Minecraft SRV record; and TCP connections with fixed time-outs. Everything here blocks.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tcp_stream.hpp"
#include "util/result.hpp"

namespace pellux::server_status {

struct StatusTarget {
  std::string connectHost;    // the host itself, or the SRV record's target
  std::string handshakeHost;  // the host exactly as the caller gave it
  std::uint16_t port = 0;     // the given port, or the SRV record's port
};

inline constexpr std::string_view kSrvPrefix = "_minecraft._tcp.";

// Connect, read and write time-outs of the probe's sockets (4 seconds). Tests shorten them.
std::chrono::milliseconds probe_timeout();
void set_probe_timeout(std::chrono::milliseconds timeout);

// The whole probe's time (10 seconds): every name lookup, connection, handshake and reply of its
// exchanges together, so that neither a server trickling its bytes nor a silent DNS server can
// hold it. Tests shorten it.
using ProbeClock = std::chrono::steady_clock;
inline constexpr ProbeClock::time_point kNoDeadline = ProbeClock::time_point::max();
std::chrono::milliseconds probe_deadline();
void set_probe_deadline(std::chrono::milliseconds deadline);
// The text of a probe that ran out of its time.
std::string probe_deadline_text();

// One diagnostic line of the status code on standard error, after the launcher's tag.
void log_status_line(std::string_view text);

// The host's own addresses win; without any, its "_minecraft._tcp." SRV record (lowest priority,
// then highest weight, first in the answer on a tie) gives the target and the port. Both lookups
// end by `deadline`; when no lookup can start (every lookup thread is taken), the probe's deadline
// text comes at once, here and from connect_with_timeout.
Result<StatusTarget> resolve_status_target(const std::string& host, std::uint16_t port,
                                           ProbeClock::time_point deadline = kNoDeadline);

// Tries the host's addresses, IPv4 first, each with the connect time-out; the stream gets the
// read and write time-outs. Fails with the last attempt's text. Nothing waits past `deadline`:
// the lookup and the attempts are cut to it and the stream's reads and writes end there.
Result<platform::TcpStream> connect_with_timeout(const std::string& host, std::uint16_t port,
                                                 ProbeClock::time_point deadline = kNoDeadline);

}  // namespace pellux::server_status
