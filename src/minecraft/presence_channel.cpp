/*
 * Implements the presence channel with one mutex and one condition variable guarding the queue and
 * the closed flag, plus a process-wide slot under its own mutex. Producers push and wake one
 * waiter. The consumer waits on the same condition for a message or the close. close drops pending
 * messages and wakes every waiter.
 */
#include "minecraft/presence_channel.hpp"

namespace pellux::minecraft {

void PresenceChannel::post(PresenceMessage message) {
  {
    std::lock_guard lock(mutex_);
    // Posts after the close are dropped silently.
    if (closed_) return;
    queue_.push_back(std::move(message));
  }
  // The waiter is notified after the lock is released, so it can take the lock at once.
  ready_.notify_one();
}

std::optional<PresenceMessage> PresenceChannel::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // wait_for returns false on time-out; the closed check makes the close win even when a message
  // arrived in the same wake-up.
  if (!ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); }) || closed_) return std::nullopt;
  PresenceMessage message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

bool PresenceChannel::closed_within(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // Returns the predicate's value: true when the channel is closed before or during the pause.
  return ready_.wait_for(lock, pause, [this] { return closed_; });
}

void PresenceChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Pending messages are discarded so nothing is delivered after the close.
    queue_.clear();
  }
  ready_.notify_all();
}

bool PresenceChannel::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

namespace {

std::mutex g_presence_mutex;
std::shared_ptr<PresenceChannel> g_presence;

}  // namespace

std::shared_ptr<PresenceChannel> presence_sender() {
  std::lock_guard lock(g_presence_mutex);
  return g_presence;
}

std::shared_ptr<PresenceChannel> set_presence_sender_once(std::shared_ptr<PresenceChannel> channel) {
  std::lock_guard lock(g_presence_mutex);
  // The first stored channel wins; a later one is discarded and its caller gets the stored one.
  if (!g_presence) g_presence = std::move(channel);
  return g_presence;
}

void presence_post(PresenceMessage message) {
  // The sender is copied under the slot's lock, and the post happens outside it.
  if (auto sender = presence_sender()) sender->post(std::move(message));
}

}  // namespace pellux::minecraft
