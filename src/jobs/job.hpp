#pragma once
// The context every long body runs under (installs, a server profile's sync, Modrinth content and
// modpacks, the update download): where its events go, the one event name its progress goes out
// on, and the stop request of the process's exit. The caller that starts the work builds the job
// and so picks the event name; the body only reports and, at its safe points (between files,
// between requests, in the transfers' waits), looks at the stop and ends early, removing what it
// had half written.
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/codec.hpp"
#include "records/events.hpp"
#include "util/result.hpp"

namespace pellux::jobs {

// Receives an event name and its JSON payload. Sending is best effort: a lost event never stops
// the work. An empty sink drops every event.
using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

// Sends one event through a sink with its declared payload, written by the record writer. The
// payload's type follows from the event alone: one of another type does not convert, so the call
// does not build.
template <class P>
void send(const EventSink& sink, const records::Event<P>& event, const std::type_identity_t<P>& payload) {
  if (sink) sink(event.name, records::to_compact(payload));
}

using ProgressEvent = records::Event<records::ProgressPayload>;

// What a body that stopped at the exit answers; nobody reads it, the window is going.
inline constexpr std::string_view kStoppedText = "Téléchargement annulé";

class Job {
 public:
  // No events and no stop: a body run on its own (tools, tests).
  Job() = default;
  Job(EventSink sink, ProgressEvent progress_event, std::stop_token stop = {})
      : sink_(std::move(sink)), progress_event_(progress_event), stop_(std::move(stop)) {}

  // The same sink and stop under another progress event: a nested body that reports on its own.
  Job under(ProgressEvent progress_event) const { return Job(sink_, progress_event, stop_); }
  // The same sink and event under another stop (one that also ends on the player's cancel).
  Job with_stop(std::stop_token stop) const { return Job(sink_, progress_event_, std::move(stop)); }

  // One progress event under the job's name.
  void progress(const records::ProgressPayload& payload) const;
  // Any other event (console lines, ...), with its declared payload.
  template <class P>
  void send(const records::Event<P>& event, const std::type_identity_t<P>& payload) const {
    jobs::send(sink_, event, payload);
  }

  const EventSink& sink() const { return sink_; }
  std::string_view progress_event() const { return progress_event_.name; }
  const std::stop_token& stop() const { return stop_; }
  bool stopped() const { return stop_.stop_requested(); }
  // A safe point: the stop's error (kind Cancelled) once the exit asked for it.
  Status check_stop() const;

 private:
  EventSink sink_;
  ProgressEvent progress_event_{};
  std::stop_token stop_;
};

}  // namespace pellux::jobs
