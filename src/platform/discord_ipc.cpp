/*
 * Speaks Discord's local IPC protocol over a Unix socket. Every frame is an 8-byte header, holding
 * a little-endian opcode and then a body length, followed by compact JSON. connect tries
 * discord-ipc-0 to discord-ipc-9 in the runtime folder, sends the handshake and requires a READY
 * event before it succeeds. receive answers pings by itself, and read_exact bounds each read by
 * the reply timeout while checking should_stop between poll slices. Any protocol or I/O failure
 * closes the socket, so the next call needs connect again.
 */
#include "platform/discord_ipc.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/codec.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"

namespace pellux::platform {

namespace {

// A reply larger than this is no presence reply: refuse it rather than allocate it.
constexpr std::uint32_t kMaxFrameBytes = 1024 * 1024;
// Waits are cut in slices so that a leaving launcher is not held by a silent Discord.
constexpr int kPollSliceMs = 200;

void put_u32(char* out, std::uint32_t value) {
  // Little-endian: 0x01020304 is written as the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

std::filesystem::path socket_folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    // The first of the two variables that is set and not empty wins, whether or not the path is
    // absolute; /tmp is used when neither is set.
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

std::string discord_payload_text(const nlohmann::json& payload) {
  // The JSON is compact (no indentation) with non-ASCII characters kept; invalid UTF-8 is replaced
  // with U+FFFD instead of throwing.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::filesystem::path> discord_socket_candidates() {
  std::filesystem::path folder = socket_folder();
  std::vector<std::filesystem::path> out;
  for (int i = 0; i < 10; ++i) out.push_back(folder / ("discord-ipc-" + std::to_string(i)));
  return out;
}

DiscordIpcClient::DiscordIpcClient(std::string client_id, DiscordIpcOptions options)
    : client_id_(std::move(client_id)), options_(std::move(options)) {}

Status DiscordIpcClient::connect() {
  socket_.reset();
  // Starts as "no such file" and then holds the failure of the last candidate tried, which is what
  // the final error reports.
  std::string last_error = util::io_error_text(ENOENT);
  for (const std::filesystem::path& path : discord_socket_candidates()) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The path needs one extra byte for its NUL terminator, so a path that exactly fills sun_path
    // is skipped as too long.
    if (text.size() >= sizeof(address.sun_path)) {
      last_error = util::io_error_text(ENAMETOOLONG);
      continue;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Failing to create a socket ends the whole search at once, unlike a failed connect, which
    // moves on to the next path.
    if (!fd) return fail(ErrorKind::Io, util::io_error_text(errno));
    int rc;
    do {
      rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      socket_ = std::move(fd);
      break;
    }
    last_error = util::io_error_text(errno);
  }
  if (!socket_) {
    return fail(ErrorKind::Network, "aucun client Discord dans " + socket_folder().string() + ": " + last_error);
  }

  // The handshake carries protocol version 1 and the client id; Discord's first frame in reply
  // decides success.
  PELLUX_CHECK(send_frame(DiscordOpcode::Handshake, {{"v", 1}, {"client_id", client_id_}}));
  PELLUX_TRY(DiscordFrame ready, receive());
  if (ready.opcode == static_cast<std::uint32_t>(DiscordOpcode::Close)) {
    socket_.reset();
    return fail(ErrorKind::Network, "Discord a fermé la connexion: " + discord_payload_text(ready.payload));
  }
  const nlohmann::json& payload = ready.payload;
  // The payload must be an object whose "evt" is "READY"; anything else, including a missing
  // field, closes the socket.
  bool is_ready = payload.is_object() && payload.value("evt", nlohmann::json()) == "READY";
  if (!is_ready) {
    socket_.reset();
    return fail(ErrorKind::Network, "réponse Discord inattendue à la connexion: " + discord_payload_text(payload));
  }
  return {};
}

Status DiscordIpcClient::set_activity(const nlohmann::json& activity) {
  nlohmann::json command = {
      {"cmd", "SET_ACTIVITY"},
      {"args", {{"pid", static_cast<std::int64_t>(::getpid())}, {"activity", activity}}},
      {"nonce", util::random_uuid_v4()},
  };
  return send_frame(DiscordOpcode::Frame, command);
}

Result<DiscordFrame> DiscordIpcClient::receive() {
  for (;;) {
    char header[8];
    PELLUX_CHECK(read_exact(header, sizeof header));
    std::uint32_t opcode = get_u32(header);
    std::uint32_t length = get_u32(header + 4);
    // The length is checked against the 1 MiB cap before allocating, so a corrupt header cannot
    // trigger a huge allocation.
    if (length > kMaxFrameBytes) {
      socket_.reset();
      return fail(ErrorKind::Invalid, "trame Discord trop grande (" + std::to_string(length) + " octets)");
    }
    std::string body(length, '\0');
    PELLUX_CHECK(read_exact(body.data(), body.size()));
    auto parsed = records::parse_tree(body);
    if (!parsed) {
      socket_.reset();
      return fail(ErrorKind::Invalid, "réponse Discord illisible");
    }
    nlohmann::json payload = std::move(parsed).value();
    if (opcode == static_cast<std::uint32_t>(DiscordOpcode::Ping)) {
      // A ping is echoed back as a pong with the same payload, and the loop keeps reading until a
      // frame of another opcode arrives.
      PELLUX_CHECK(send_frame(DiscordOpcode::Pong, payload));
      continue;
    }
    return DiscordFrame{opcode, std::move(payload)};
  }
}

Status DiscordIpcClient::close() {
  if (!socket_) return {};
  // The socket is reset even when the close frame fails to send, and that send failure is what the
  // caller gets back.
  Status sent = send_frame(DiscordOpcode::Close, nlohmann::json::object());
  socket_.reset();
  return sent;
}

Status DiscordIpcClient::send_frame(DiscordOpcode opcode, const nlohmann::json& payload) {
  if (!socket_) return fail(ErrorKind::Network, "pas de connexion Discord");
  std::string body = discord_payload_text(payload);
  std::string frame(8, '\0');
  put_u32(frame.data(), static_cast<std::uint32_t>(opcode));
  put_u32(frame.data() + 4, static_cast<std::uint32_t>(body.size()));
  frame += body;
  std::size_t sent = 0;
  // send may accept only part of the frame, so the loop continues from the offset until every byte
  // is written.
  while (sent < frame.size()) {
    // MSG_NOSIGNAL: a Discord that went away is an error here, not a SIGPIPE for the launcher.
    ssize_t n = ::send(socket_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      socket_.reset();
      return fail(ErrorKind::Network, util::io_error_text(error));
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

Status DiscordIpcClient::read_exact(char* data, std::size_t size) {
  if (!socket_) return fail(ErrorKind::Network, "pas de connexion Discord");
  // One deadline covers the whole read, not each recv, so a peer that trickles bytes still hits
  // the timeout.
  auto deadline = std::chrono::steady_clock::now() + options_.reply_timeout;
  std::size_t got = 0;
  while (got < size) {
    if (options_.should_stop && options_.should_stop()) return fail(ErrorKind::Cancelled, "arrêt du launcher");
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      socket_.reset();
      return fail(ErrorKind::Network, "Discord ne répond pas");
    }
    pollfd watch{socket_.get(), POLLIN, 0};
    // Each wait lasts at most 200 ms, so should_stop is checked again at least that often; a 1000
    // ms timeout allows about five waits.
    int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), kPollSliceMs)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(ErrorKind::Network, util::io_error_text(errno));
    if (ready == 0) continue;
    ssize_t n = ::recv(socket_.get(), data + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      socket_.reset();
      return fail(ErrorKind::Network, util::io_error_text(error));
    }
    // recv returning 0 means Discord closed its end.
    if (n == 0) {
      socket_.reset();
      return fail(ErrorKind::Network, "Discord a coupé la connexion");
    }
    got += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace pellux::platform
