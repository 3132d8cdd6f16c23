#pragma once
// The launcher's status in Discord: "Dans le launcher", or "Joue à {instance}" while a game runs.
// One worker thread owns the Discord connection; everyone else only posts on the presence channel
// and never waits for Discord.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "minecraft/presence_channel.hpp"
#include "platform/discord_ipc.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// The launcher's Discord application.
inline constexpr std::string_view kDiscordApplicationId = "1318455092618731520";

// The activity shown for a message: `state` and `details` only.
nlohmann::json presence_activity(const PresenceMessage& message);

// Sends the activity and checks Discord's one reply: a close, an ERROR event or any reply but
// SET_ACTIVITY's fails with its text.
Status discord_set_activity(platform::DiscordIpcClient& client, const PresenceMessage& message);

struct PresenceWorkerOptions {
  std::chrono::milliseconds refresh{15000};          // activity sent again without messages
  std::chrono::milliseconds retry_pause{5000};       // after a failed connection
  std::chrono::milliseconds reconnect_pause{3000};   // after a failure while connected
  std::chrono::milliseconds reply_timeout{15000};    // a silent Discord counts as lost
  // Receives each "[Pellux RPC] …" line without its line feed; standard error when empty.
  std::function<void(const std::string&)> log_line;
};

// The worker thread's body: connects, keeps the activity of the latest message, reconnects after
// failures, and ends once the channel is closed.
void discord_presence_worker(std::shared_ptr<PresenceChannel> channel, PresenceWorkerOptions options = {});

}  // namespace pellux::minecraft
