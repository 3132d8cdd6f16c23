#pragma once
// Where a server status probe connects: the host's own addresses, or else the target of its
// Minecraft SRV record; and TCP connections with fixed time-outs. Everything here blocks.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tcp_stream.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

struct StatusTarget {
  std::string connectHost;    // the host itself, or the SRV record's target
  std::string handshakeHost;  // the host exactly as the caller gave it
  std::uint16_t port = 0;     // the given port, or the SRV record's port
};

inline constexpr std::string_view kSrvPrefix = "_minecraft._tcp.";

// Connect, read and write time-outs of the probe's sockets (4 seconds). Tests shorten them.
std::chrono::milliseconds probe_timeout();
void set_probe_timeout(std::chrono::milliseconds timeout);

// One diagnostic line of the status code on standard error, after the launcher's tag.
void log_status_line(std::string_view text);

// The host's own addresses win; without any, its "_minecraft._tcp." SRV record (lowest priority,
// then highest weight, first in the answer on a tie) gives the target and the port.
Result<StatusTarget> resolve_status_target(const std::string& host, std::uint16_t port);

// Tries the host's addresses, IPv4 first, each with the connect time-out; the stream gets the
// read and write time-outs. Fails with the last attempt's text.
Result<platform::TcpStream> connect_with_timeout(const std::string& host, std::uint16_t port);

}  // namespace pellux::server_profiles
