#pragma once
// Pause and cancel of the Modrinth installs, and their progress events.
//
// One control per install run, published in a process-wide slot that the pause and cancel
// commands reach; a run only looks at its own control: its pause at fixed gates between its steps,
// its stop also inside them (requests and transfers carry it). A paused gate holds no thread: the
// run hands its next look to a scheduler (the command runtime's timer, a stepped queue in tests)
// and returns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "jobs/job.hpp"
#include "records/events.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

inline constexpr auto kProgressEvent = records::kModrinthProgressEvent;
inline constexpr std::string_view kCancelledText = jobs::kStoppedText;
inline constexpr std::chrono::milliseconds kGateLookInterval{150};

struct DownloadControl {
  std::atomic<bool> paused{false};
  std::atomic<bool> cancelled{false};
  // The run's stop: requested by a cancel or by the exit's stop, it ends the request or transfer
  // in flight (stalled ones included), not only the next gate.
  std::stop_source stop;
  std::unique_ptr<std::stop_callback<std::function<void()>>> exit_link;
};

// A fresh control, made current for the install that starts now (the slot keeps it after the
// install ends, until the next one); the exit's stop also stops it.
std::shared_ptr<DownloadControl> new_download_control(const std::stop_token& exit = {});
// The player's stop: the run ends at once, paused or in the middle of a transfer.
void cancel_download(DownloadControl& control);
// The control of the latest install started, or null before the first one.
std::shared_ptr<DownloadControl> current_download_control();

// Runs a task once the delay has passed, without holding the calling thread.
using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;


// An install as a queue of steps, some of them behind a gate. A step may queue more steps (the
// pack files once the index is read). The first failing step ends the run, and so does the stop
// (the control's), seen before every step.
struct GatedStep {
  bool gate = false;  // look at the control before the step runs
  std::function<Status()> body;
};

class GatedRun : public std::enable_shared_from_this<GatedRun> {
 public:
  GatedRun(std::shared_ptr<DownloadControl> control, Scheduler schedule, std::stop_token stop,
           std::function<void(Status)> finish);

  void then(std::function<Status()> body) { steps_.push_back({false, std::move(body)}); }
  void then_gated(std::function<Status()> body) { steps_.push_back({true, std::move(body)}); }

  // Runs steps until the queue is empty (finish with success), a step fails (finish with its
  // error), a gate sees a cancel (finish with kCancelledText) or a pause (the next look is
  // scheduled kGateLookInterval later and this call returns).
  void drive();

 private:
  std::shared_ptr<DownloadControl> control_;
  Scheduler schedule_;
  std::stop_token stop_;
  std::function<void(Status)> finish_;
  std::deque<GatedStep> steps_;
};

}  // namespace pellux::modrinth
