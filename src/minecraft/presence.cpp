/*
 * Keeps the Discord activity in step with the presence channel. discord_presence_worker loops: it
 * connects, sends the current activity, then waits on the channel up to `refresh` and sends again
 * after each message or time-out. On any failure it closes the client, pauses and reconnects.
 * discord_set_activity builds the JSON with presence_activity, sends it and reads one reply frame
 * to decide success. Every wait checks the channel, so closing it ends the worker.
 */
#include "minecraft/presence.hpp"

#include <cstdio>

#include "util/text_helpers.hpp"

namespace pellux::minecraft {

nlohmann::json presence_activity(const PresenceMessage& message) {
  return {
      {"state", message ? "Joue à " + *message : std::string("Dans le launcher")},
      {"details", "Pellux Launcher"},
  };
}

Status discord_set_activity(platform::DiscordIpcClient& client, const PresenceMessage& message) {
  PELLUX_CHECK(client.set_activity(presence_activity(message)));
  PELLUX_TRY(platform::DiscordFrame reply, client.receive());
  const nlohmann::json& payload = reply.payload;
  // A close frame from Discord fails with the frame's payload text.
  if (reply.opcode == static_cast<std::uint32_t>(platform::DiscordOpcode::Close)) {
    return fail(ErrorKind::Network, "Discord a fermé la connexion: " + platform::discord_payload_text(payload));
  }
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    // Non-object payloads and non-text members give nullopt, which compares unequal to any text
    // below.
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (text_of("evt") == "ERROR") return fail(ErrorKind::Network, "Discord a refusé SET_ACTIVITY: " + platform::discord_payload_text(payload));
  std::optional<std::string> cmd = text_of("cmd");
  if (cmd == "SET_ACTIVITY") return {};
  return fail(ErrorKind::Network, "Réponse Discord inattendue après SET_ACTIVITY (cmd=" + util::option_debug(cmd) +
                                      "): " + platform::discord_payload_text(payload));
}

void discord_presence_worker(std::shared_ptr<PresenceChannel> channel, PresenceWorkerOptions options) {
  auto log = [&](std::string_view what, const std::string& error) {
    std::string line = "[Pellux RPC] " + std::string(what) + ": " + error;
    if (options.log_line) {
      options.log_line(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  };
  // The client gets the channel's closed state, which lets the exit cut a connection attempt short
  // (checked below).
  platform::DiscordIpcOptions ipc{options.reply_timeout, [channel] { return channel->closed(); }};
  PresenceMessage current;  // idle until a message says otherwise; kept across reconnections

  while (!channel->closed()) {
    // A fresh client for each connection attempt.
    platform::DiscordIpcClient client(std::string(kDiscordApplicationId), ipc);
    if (Status connected = client.connect(); !connected) {
      if (channel->closed()) return;  // cut short by the exit, not a Discord failure
      log("connexion Discord impossible", connected.error());
      if (channel->closed_within(options.retry_pause)) return;
      continue;
    }
    // The first send uses `current`, so a reconnection restores the last message instead of
    // idling.
    if (Status first = discord_set_activity(client, current); !first) {
      if (channel->closed()) return;
      log("ECHEC ACTIVITÉ", first.error());
      (void)client.close();
      if (channel->closed_within(options.retry_pause)) return;
      continue;
    }
    for (;;) {
      // A time-out gives no message, and the same activity is sent again every `refresh` interval.
      std::optional<PresenceMessage> message = channel->receive_for(options.refresh);
      if (channel->closed()) return;  // the launcher is leaving: no close frame, nothing more
      if (message) current = std::move(*message);
      Status sent = discord_set_activity(client, current);
      if (!sent) {
        if (channel->closed()) return;
        // The label tells a failed new message from a failed periodic resend.
        log(message ? "ECHEC UPDATE" : "CONNEXION/ACTIVITÉ PERDUE", sent.error());
        break;
      }
    }
    (void)client.close();
    // After a lost connection the worker waits `reconnect_pause`, ending early if the channel
    // closes.
    if (channel->closed_within(options.reconnect_pause)) return;
  }
}

}  // namespace pellux::minecraft
