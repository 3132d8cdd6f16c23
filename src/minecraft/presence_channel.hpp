#pragma once
// The presence channel: an unbounded queue of presence messages from anywhere in the launcher to
// the Discord worker, and its process-wide, set-once sender slot. Posting never waits.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pellux::minecraft {

// A presence message: a playing text (the instance's name), or nothing for the idle presence.
using PresenceMessage = std::optional<std::string>;

// Unbounded multi-producer, single-consumer queue of presence messages. Closing it (the exit,
// tests) ends the worker; posts after that are ignored.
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

}  // namespace pellux::minecraft
