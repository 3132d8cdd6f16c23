#pragma once
// Core-to-page events.
#include <functional>
#include <string>
#include <string_view>

#include "jobs/job.hpp"
#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::app {

// Sends an event with its JSON payload to every application window. Callable from any thread:
// the evaluation happens on the main thread, in the order of the calls. An event name holding
// anything but letters, digits, '-', '/', ':' or '_' is refused without sending.
Status emit(std::string_view event, std::string payload_json);

// The progress events (`minecraft:progress`, `servers:progress`, `launcher:update-progress`).
// Senders ignore a failure: a lost progress event never stops the work.
Status emit_progress_payload(std::string_view event, const records::ProgressPayload& payload);

// The event sink handed to core modules (minecraft, ...), which never reach the windows
// themselves: each call goes through emit, and a refused event is dropped.
std::function<void(std::string_view event, std::string payload_json)> event_sink();

// The job of a long command: the event sink above, its progress on `progress_event`, and the
// runtime's stop (task_pool.hpp), which the exit requests.
jobs::Job new_job(std::string_view progress_event);

// Test and tool seam: sees every event (on the calling thread) before it goes to the windows.
using EmitObserver = std::function<void(std::string_view event, const std::string& payload_json)>;
void set_emit_observer(EmitObserver observer);

// The script that delivers one event to a page.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace pellux::app
