#pragma once
// The Minecraft server list ping: the modern status exchange, then the legacy one that old
// servers understand. Only the player counts are read, never the message of the day. Every
// exchange opens its own connection and blocks its thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/tcp_stream.hpp"
#include "server_status/status_target.hpp"
#include "util/result.hpp"

namespace pellux::server_status {

struct ServerPingResult {
  bool online = true;
  std::uint32_t playersOnline = 0;
  std::uint32_t playersMax = 0;
};

// Bounds of a status frame and of its JSON text, in bytes.
inline constexpr std::int32_t kMaxStatusLength = 2'000'000;
// Bound of a legacy reply, in UTF-16 code units.
inline constexpr std::uint16_t kMaxLegacyLength = 32'767;

// The protocol number of an exact game version ("1.20.4" gives 765); -1 for any other text.
std::int32_t protocol_for_version(std::string_view version);

// Appends the protocol's variable-length form of `value` (taken as unsigned 32 bits).
void write_varint(std::string& out, std::int32_t value);
// Reads one variable-length integer byte by byte (at most 5 bytes).
using ByteSource = std::function<Result<std::uint8_t>()>;
Result<std::int32_t> read_varint(const ByteSource& next_byte);
// Reads exactly `size` bytes into `out`.
using ByteReader = std::function<Status(char* out, std::size_t size)>;

// UTF-16 big-endian bytes (an even count) to UTF-8; unpaired surrogates become U+FFFD.
std::string decode_utf16be(std::string_view bytes);

// The whole probe: target, then the status exchange with the version's protocol number (when it
// has one), then with -1, then the legacy exchange; only the legacy step's failure is answered.
// The lookups and exchanges share one deadline (probe_deadline()); past it the probe ends with
// its text.
Result<ServerPingResult> direct_server_status(const std::string& host, std::uint16_t port,
                                              const std::string& game_version);

// One modern status exchange on a new connection to the target, ending by `deadline`.
Result<ServerPingResult> status_ping(const StatusTarget& target, std::int32_t protocol,
                                     ProbeClock::time_point deadline = kNoDeadline);

// One legacy exchange on a connected stream, which it closes.
Result<ServerPingResult> legacy_ping(platform::TcpStream stream);

// A modern status reply: frame length, packet 0, the JSON text's length and the text, whose
// `players` → `online` and `max` are read.
Result<ServerPingResult> read_status_reply(const ByteSource& next_byte, const ByteReader& read_exact);
// A legacy reply: 0xFF, the count of UTF-16 units, the UTF-16BE text.
Result<ServerPingResult> read_legacy_reply(const ByteSource& next_byte, const ByteReader& read_exact);
// The player counts of a legacy reply's text.
Result<ServerPingResult> read_legacy_text(std::string_view text);

}  // namespace pellux::server_status
