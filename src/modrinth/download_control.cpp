/*
 * Keeps the process-wide current DownloadControl behind a mutex and drives GatedRun's step queue.
 * A pause reschedules drive instead of blocking a thread.
 */
#include "modrinth/download_control.hpp"

#include <mutex>
#include <utility>


namespace pellux::modrinth {
namespace {

std::mutex g_slot_mutex;
std::shared_ptr<DownloadControl> g_slot;

}  // namespace

std::shared_ptr<DownloadControl> new_download_control(const std::stop_token& exit) {
  auto control = std::make_shared<DownloadControl>();
  // The callback holds a copy of the stop_source, which shares state with control->stop, so the
  // exit's stop reaches the run. If exit is already stopped, the callback runs at once.
  control->exit_link = std::make_unique<std::stop_callback<std::function<void()>>>(
      exit, [stop = control->stop]() mutable { stop.request_stop(); });
  std::lock_guard lock(g_slot_mutex);
  g_slot = control;
  return control;
}

std::shared_ptr<DownloadControl> current_download_control() {
  std::lock_guard lock(g_slot_mutex);
  return g_slot;
}

void cancel_download(DownloadControl& control) {
  // Clearing paused lets a paused run get past its pause to the cancel check at its next look.
  // request_stop ends a transfer in flight.
  control.cancelled.store(true);
  control.paused.store(false);
  control.stop.request_stop();
}

GatedRun::GatedRun(std::shared_ptr<DownloadControl> control, Scheduler schedule, std::stop_token stop,
                   std::function<void(Status)> finish)
    : control_(std::move(control)), schedule_(std::move(schedule)), stop_(std::move(stop)), finish_(std::move(finish)) {}

void GatedRun::drive() {
  while (!steps_.empty()) {
    // The stop is checked before every step, gated or not, and ends the run with kStoppedText.
    if (stop_.stop_requested()) {
      steps_.clear();
      finish_(fail(ErrorKind::Cancelled, std::string(jobs::kStoppedText)));
      return;
    }
    GatedStep& next = steps_.front();
    if (next.gate) {
      // Cancel is looked at before pause, so a cancel ends a paused run at its next look.
      if (control_->cancelled.load()) {
        steps_.clear();
        finish_(fail(ErrorKind::Cancelled, std::string(kCancelledText)));
        return;
      }
      if (control_->paused.load()) {
        // The paused step stays at the front with its gate still set. shared_from_this keeps the
        // run alive until the scheduled look.
        schedule_(kGateLookInterval, [self = shared_from_this()] { self->drive(); });
        return;
      }
      next.gate = false;
    }
    // The step is moved out and popped before it runs, so steps it queues with then or then_gated
    // go after those already waiting.
    std::function<Status()> body = std::move(next.body);
    steps_.pop_front();
    Status status = body();
    if (!status) {
      steps_.clear();
      finish_(std::move(status));
      return;
    }
  }
  finish_(Status{});
}

}  // namespace pellux::modrinth
