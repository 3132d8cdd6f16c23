#pragma once
// Core-to-page events.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "jobs/job.hpp"
#include "records/codec.hpp"
#include "records/events.hpp"
#include "util/result.hpp"

namespace pellux::app {

// Sends an event with a JSON payload already written to every application window. Callable from
// any thread: the evaluation happens on the main thread, in the order of the calls. An event name
// holding anything but letters, digits, '-', '/', ':' or '_' is refused without sending. Only the
// sink and the automation's test event come here; senders use emit below.
Status emit_json(std::string_view event, std::string payload_json);

// Sends one of the core's events with its declared payload, written by the record writer: a
// payload of another type does not build. Senders ignore a failure: a lost progress event never
// stops the work.
template <class P>
Status emit(const records::Event<P>& event, const std::type_identity_t<P>& payload) {
  return emit_json(event.name, records::to_compact(payload));
}

// The event sink handed to core modules (minecraft, ...), which never reach the windows
// themselves: each call goes through emit_json, and a refused event is dropped.
std::function<void(std::string_view event, std::string payload_json)> event_sink();

// The job of a long command: the event sink above, its progress on `progress_event`, and the
// runtime's stop (task_pool.hpp), which the exit requests.
jobs::Job new_job(jobs::ProgressEvent progress_event);

// Test and tool seam: sees every event (on the calling thread) before it goes to the windows.
using EmitObserver = std::function<void(std::string_view event, const std::string& payload_json)>;
void set_emit_observer(EmitObserver observer);

// The script that delivers one event to a page.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace pellux::app
