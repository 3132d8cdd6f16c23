#pragma once
// The little state that commands share across the process: the running-games counter, the
// presence channel's sender, the session table and the current Modrinth download control.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "modrinth/download_control.hpp"

namespace pellux::app {

// Games started by the launcher and still running. The close guard only reads it.
extern std::atomic<std::uint64_t> g_running_games;

// ---- presence channel ----

// A presence message: a playing text, or nothing for the idle presence.
using PresenceMessage = std::optional<std::string>;

// Unbounded multi-producer, single-consumer queue of presence messages. The exit closes it, which
// ends the worker; posts after that are ignored.
class PresenceChannel {
 public:
  void post(PresenceMessage message);
  // Waits up to `timeout` for the next message; nullopt on time-out or once the channel is closed.
  std::optional<PresenceMessage> receive_for(std::chrono::milliseconds timeout);
  // Waits up to `pause` unless the channel closes first; true when it is closed.
  bool closed_within(std::chrono::milliseconds pause);
  void close();
  bool closed();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PresenceMessage> queue_;
  bool closed_ = false;
};

// The set-once sender slot: empty until the setup hook creates the channel.
std::shared_ptr<PresenceChannel> presence_sender();
// Stores the channel unless one is already stored; answers the stored one.
std::shared_ptr<PresenceChannel> set_presence_sender_once(std::shared_ptr<PresenceChannel> channel);
// Posts a playing text (or the idle presence) when the slot is set; does nothing otherwise.
void presence_post(PresenceMessage message);

// The body of the presence worker thread that the setup hook starts; it ends when the channel closes.
void discord_presence_worker(std::shared_ptr<PresenceChannel> channel);

// ---- game sessions ----

// Running game process id -> its launch log file.
struct SessionTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::filesystem::path> logs;
};
SessionTable& sessions();

// ---- Modrinth download control ----

// The slot lives with the installs (modrinth/download_control.hpp); the pause and cancel
// commands reach it from here.
using modrinth::DownloadControl;
using modrinth::current_download_control;
using modrinth::new_download_control;

}  // namespace pellux::app
