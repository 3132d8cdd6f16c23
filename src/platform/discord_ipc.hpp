#pragma once
// The local Discord client's IPC: a Unix socket `discord-ipc-0` to `discord-ipc-9` in
// $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp). A frame is its opcode and its length, each 32-bit
// little-endian, then that many bytes of JSON. Only the presence worker's thread uses a client.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::platform {

enum class DiscordOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct DiscordFrame {
  std::uint32_t opcode = 0;
  nlohmann::json payload;
};

struct DiscordIpcOptions {
  // A reply missing this long counts as a lost connection.
  std::chrono::milliseconds reply_timeout{15000};
  // Asked while waiting for a reply; true gives up at once (the launcher is leaving).
  std::function<bool()> should_stop;
};

// A payload as compact JSON, for error texts.
std::string discord_payload_text(const nlohmann::json& payload);

// The sockets to try, in order.
std::vector<std::filesystem::path> discord_socket_candidates();

class DiscordIpcClient {
 public:
  // No I/O: creating a client cannot fail.
  explicit DiscordIpcClient(std::string client_id, DiscordIpcOptions options = {});

  // The first socket that accepts, then the handshake; ends after the READY dispatch.
  Status connect();
  // SET_ACTIVITY for this process, with a fresh nonce; the reply is read by `receive`.
  Status set_activity(const nlohmann::json& activity);
  // The next frame. A PING is answered with a PONG of the same payload and reading goes on.
  Result<DiscordFrame> receive();
  // Sends the close frame and drops the socket; failing to send still drops it.
  Status close();

 private:
  Status send_frame(DiscordOpcode opcode, const nlohmann::json& payload);
  Status read_exact(char* data, std::size_t size);

  std::string client_id_;
  DiscordIpcOptions options_;
  util::UniqueFd socket_;
};

}  // namespace pellux::platform
