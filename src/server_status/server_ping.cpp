/*
 * Probes a Minecraft server for its player counts over TCP, with every attempt bounded by one
 * shared deadline. direct_server_status resolves the target, then tries the modern status exchange
 * with the known version's protocol, then with protocol -1, and last a legacy ping on a fresh
 * connection; it returns the first answer. The modern path sends a handshake and a status request
 * and parses a JSON reply. The legacy path decodes a UTF-16BE text in either of two layouts. The
 * parsers read through byte callbacks, so any byte source can feed them.
 */
#include "server_status/server_ping.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace pellux::server_status {

namespace {

// An exact release name and the protocol number sent for it; several releases share one number.
struct VersionProtocol {
  std::string_view version;
  std::int32_t protocol;
};

// Release versions from 1.12.2 on that the launcher knows; nothing older is listed.
constexpr std::array<VersionProtocol, 41> kProtocols = {{
    {"1.12.2", 340},
    {"1.13", 393}, {"1.13.1", 401}, {"1.13.2", 404},
    {"1.14", 477}, {"1.14.1", 480}, {"1.14.2", 485}, {"1.14.3", 490}, {"1.14.4", 498},
    {"1.15", 573}, {"1.15.1", 575}, {"1.15.2", 578},
    {"1.16", 735}, {"1.16.1", 736}, {"1.16.2", 751}, {"1.16.3", 753}, {"1.16.4", 754}, {"1.16.5", 754},
    {"1.17", 755}, {"1.17.1", 756},
    {"1.18", 757}, {"1.18.1", 757}, {"1.18.2", 758},
    {"1.19", 759}, {"1.19.1", 760}, {"1.19.2", 760}, {"1.19.3", 761}, {"1.19.4", 762},
    {"1.20", 763}, {"1.20.1", 763}, {"1.20.2", 764}, {"1.20.3", 765}, {"1.20.4", 765}, {"1.20.5", 766},
    {"1.20.6", 766},
    {"1.21", 767}, {"1.21.1", 767}, {"1.21.2", 768}, {"1.21.3", 768}, {"1.21.4", 769}, {"1.21.5", 770},
}};

constexpr std::string_view kSectionSign = "\xC2\xA7";  // U+00A7 in UTF-8

Error protocol_error(std::string text) { return fail(ErrorKind::Network, std::move(text)); }

// A count of a reply: a non-negative integer without fraction or exponent, its low 32 bits;
// anything else counts as 0.
std::uint32_t json_count(const nlohmann::json* players, const char* key) {
  // Without a players object both counts are 0, yet the reply still answers online.
  if (players == nullptr || !players->is_object()) return 0;
  auto it = players->find(key);
  // Negatives and floats fail this test and give 0; the cast keeps the low 32 bits, so 4294967297
  // reads as 1.
  if (it == players->end() || !it->is_number_unsigned()) return 0;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// "+5" and "5" read as 5; blanks, signs other than a leading "+", or a value past 32 bits give 0.
std::uint32_t legacy_count(std::string_view text) {
  // Only one leading plus is dropped; "++5" then fails the digit test and gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check runs after each digit, so the uint64 never wraps; "4294967296" gives 0.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Encodes one code point in one to four bytes by range. Callers pass at most U+10FFFF, with lone
// surrogates already replaced.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Always returns at least one part. "a\0b" gives two parts, a trailing NUL adds an empty last
// part, and text without a NUL is a single part.
std::vector<std::string_view> split_on_nul(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find('\0', start);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// One frame, made of a VarInt body length followed by the body. The body holds packet id 0, the
// protocol as a VarInt, the host's byte length and bytes, the port big-endian, and next state 1.
std::string handshake_frame(const StatusTarget& target, std::int32_t protocol) {
  std::string body;
  body.push_back('\x00');
  write_varint(body, protocol);
  write_varint(body, static_cast<std::int32_t>(target.handshakeHost.size()));
  body += target.handshakeHost;
  body.push_back(static_cast<char>(target.port >> 8));
  body.push_back(static_cast<char>(target.port & 0xFF));
  body.push_back('\x01');  // next state: status
  std::string frame;
  write_varint(frame, static_cast<std::int32_t>(body.size()));
  return frame + body;
}

}  // namespace

// Matches the string exactly, so "1.16.5" gives 754, while the unlisted "1.12" gives -1, which
// callers treat as unknown.
std::int32_t protocol_for_version(std::string_view version) {
  for (const VersionProtocol& row : kProtocols) {
    if (row.version == version) return row.protocol;
  }
  return -1;
}

// The cast to uint32 makes the shift logical, so -1 ends after five bytes. For example, 340 sends
// its low seven bits 0x54 with the continuation bit as 0xD4, then 340 >> 7 = 2 as 0x02.
void write_varint(std::string& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  do {
    auto group = static_cast<std::uint8_t>(bits & 0x7F);
    bits >>= 7;
    if (bits != 0) group |= 0x80;
    out.push_back(static_cast<char>(group));
  } while (bits != 0);
}

Result<std::int32_t> read_varint(const ByteSource& next_byte) {
  std::uint32_t value = 0;
  // Reads at most five bytes, the fifth shifted by 28. A fifth byte that still carries the
  // continuation bit fails.
  for (int k = 0; k < 5; ++k) {
    PELLUX_TRY(std::uint8_t byte, next_byte());
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * k);
    if ((byte & 0x80) == 0) return static_cast<std::int32_t>(value);
  }
  return protocol_error("VarInt Minecraft invalide.");
}

// An odd trailing byte is ignored. A high surrogate followed by a low one joins: 0xD83D then
// 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any unpaired surrogate becomes U+FFFD.
std::string decode_utf16be(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto unit_at = [&](std::size_t i) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[2 * i]) << 8) |
                                      static_cast<std::uint8_t>(bytes[2 * i + 1]));
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      std::uint16_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

Result<ServerPingResult> read_legacy_text(std::string_view text) {
  // Servers from 1.4 on: "§1", protocol, version, message, online, max, separated by NUL.
  std::vector<std::string_view> parts = split_on_nul(text);
  // Any text with six or more NUL-separated parts takes its counts from parts 4 and 5. Only
  // shorter text falls through to the section-sign layout.
  if (parts.size() >= 6) return ServerPingResult{true, legacy_count(parts[4]), legacy_count(parts[5])};
  // The oldest form: message§online§max, where the message may hold section signs itself.
  std::size_t last = text.rfind(kSectionSign);
  // A last sign at offset 0 leaves no room for a second sign before it.
  if (last == std::string_view::npos || last == 0) return protocol_error("Réponse legacy Minecraft illisible.");
  std::size_t before = text.rfind(kSectionSign, last - 1);
  if (before == std::string_view::npos) return protocol_error("Réponse legacy Minecraft illisible.");
  std::string_view max = text.substr(last + kSectionSign.size());
  // Both slices skip the sign's two UTF-8 bytes, so "Hi§3§20" gives online "3" and max "20".
  // Unreadable counts become 0 rather than failing.
  std::string_view online = text.substr(before + kSectionSign.size(), last - before - kSectionSign.size());
  return ServerPingResult{true, legacy_count(online), legacy_count(max)};
}

Result<ServerPingResult> read_status_reply(const ByteSource& next_byte, const ByteReader& read_exact) {
  PELLUX_TRY(std::int32_t frame_length, read_varint(next_byte));
  // Both lengths must lie between 1 and kMaxStatusLength, so an out-of-range length fails before
  // any buffer is sized.
  if (frame_length < 1 || frame_length > kMaxStatusLength) return protocol_error("Réponse status Minecraft invalide.");
  PELLUX_TRY(std::int32_t packet_id, read_varint(next_byte));
  if (packet_id != 0) return protocol_error("Packet status inattendu: " + std::to_string(packet_id));
  PELLUX_TRY(std::int32_t json_length, read_varint(next_byte));
  if (json_length < 1 || json_length > kMaxStatusLength) return protocol_error("Réponse status Minecraft trop grande.");
  std::string json(static_cast<std::size_t>(json_length), '\0');
  PELLUX_CHECK(read_exact(json.data(), json.size()));

  auto tree = records::parse_tree(json);
  if (!tree) return protocol_error("JSON status Minecraft invalide: " + tree.error());
  // Valid JSON that is not an object, or that lacks players, still succeeds with both counts 0.
  const nlohmann::json* players = nullptr;
  if (tree->is_object()) {
    auto it = tree->find("players");
    if (it != tree->end()) players = &*it;
  }
  return ServerPingResult{true, json_count(players, "online"), json_count(players, "max")};
}

Result<ServerPingResult> read_legacy_reply(const ByteSource& next_byte, const ByteReader& read_exact) {
  PELLUX_TRY(std::uint8_t kind, next_byte());
  if (kind != 0xFF) return protocol_error("Le serveur ne supporte pas le ping legacy.");
  char length_bytes[2];
  PELLUX_CHECK(read_exact(length_bytes, 2));
  std::uint16_t units = static_cast<std::uint16_t>((static_cast<std::uint8_t>(length_bytes[0]) << 8) |
                                                   static_cast<std::uint8_t>(length_bytes[1]));
  // The length counts UTF-16 units, so the buffer is twice its size. Zero units, or more than
  // kMaxLegacyLength, fail before any read.
  if (units == 0 || units > kMaxLegacyLength) return protocol_error("Réponse legacy invalide.");
  std::string bytes(2 * std::size_t{units}, '\0');
  PELLUX_CHECK(read_exact(bytes.data(), bytes.size()));
  return read_legacy_text(decode_utf16be(bytes));
}

// Connects under the shared deadline, sends the handshake, then the two-byte status request frame,
// and reads the reply from the same stream.
Result<ServerPingResult> status_ping(const StatusTarget& target, std::int32_t protocol,
                                     ProbeClock::time_point deadline) {
  PELLUX_TRY(platform::TcpStream stream, connect_with_timeout(target.connectHost, target.port, deadline));
  PELLUX_CHECK(stream.write_all(handshake_frame(target, protocol)));
  PELLUX_CHECK(stream.write_all(std::string_view("\x01\x00", 2)));
  return read_status_reply([&stream] { return stream.read_byte(); },
                           [&stream](char* out, std::size_t size) { return stream.read_exact(out, size); });
}

// Takes an already connected stream and sends the two-byte legacy request before reading.
Result<ServerPingResult> legacy_ping(platform::TcpStream stream) {
  PELLUX_CHECK(stream.write_all(std::string_view("\xFE\x01", 2)));
  return read_legacy_reply([&stream] { return stream.read_byte(); },
                           [&stream](char* out, std::size_t size) { return stream.read_exact(out, size); });
}

Result<ServerPingResult> direct_server_status(const std::string& host, std::uint16_t port,
                                              const std::string& game_version) {
  const ProbeClock::time_point deadline = ProbeClock::now() + probe_deadline();
  // Past the deadline a failure says so, and no further exchange starts.
  auto out_of_time = [&] { return ProbeClock::now() >= deadline; };
  auto resolved = resolve_status_target(host, port, deadline);
  if (!resolved && out_of_time()) return fail(ErrorKind::Network, probe_deadline_text());
  PELLUX_TRY(StatusTarget target, std::move(resolved));
  // A known version is tried with its own protocol first. If that fails, its error is dropped
  // unless time is up.
  if (std::int32_t protocol = protocol_for_version(game_version); protocol != -1) {
    if (auto answer = status_ping(target, protocol, deadline)) return answer;
    if (out_of_time()) return fail(ErrorKind::Network, probe_deadline_text());
  }
  if (auto answer = status_ping(target, -1, deadline)) return answer;
  if (out_of_time()) return fail(ErrorKind::Network, probe_deadline_text());
  // The legacy ping opens its own connection, because each status_ping's stream ends with that
  // call.
  PELLUX_TRY(platform::TcpStream stream, connect_with_timeout(target.connectHost, target.port, deadline));
  auto answer = legacy_ping(std::move(stream));
  if (!answer && out_of_time()) return fail(ErrorKind::Network, probe_deadline_text());
  return answer;
}

}  // namespace pellux::server_status
