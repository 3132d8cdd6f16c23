/*
 * Delivers events from any thread to the application windows. emit_json checks the name and lets
 * an optional observer see the event on the caller's thread. It then queues a script on the main
 * thread that calls the page's __pelluxEmit in the channel windows. The observer is shared under a
 * mutex, and event_sink and new_job hand this same path to the core modules.
 */
#include "app/emit.hpp"

#include <mutex>

#include "app/task_pool.hpp"
#include "platform/windows.hpp"
#include "records/codec.hpp"

namespace pellux::app {

namespace {

std::mutex g_observer_mutex;
EmitObserver g_observer;

// An empty name is refused, and each byte must be an ASCII letter, digit, '-', '/', ':' or '_', so
// "progress/x" passes and "a b" fails.
bool valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (unsigned char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string emit_script(std::string_view event, std::string_view payload_json) {
  // The && guard makes the script do nothing on a page without the hook; an empty payload is
  // written as null.
  std::string script = "window.__pelluxEmit && window.__pelluxEmit(";
  script += records::json_string(event);
  script += ',';
  script += payload_json.empty() ? std::string_view("null") : payload_json;
  script += ')';
  return script;
}

Status emit_json(std::string_view event, std::string payload_json) {
  if (!valid_event_name(event)) {
    return fail("Nom d'événement invalide: " + records::json_string(event));
  }
  EmitObserver observer;
  {
    std::lock_guard lock(g_observer_mutex);
    // The observer is copied under the lock and called outside it, so an observer may call
    // set_emit_observer without deadlocking on this mutex.
    observer = g_observer;
  }
  if (observer) observer(event, payload_json);
  auto windows = platform::window_system();
  // With no window system set, the event reaches only the observer and still counts as sent.
  if (!windows) return {};
  windows->run_on_main([windows, script = emit_script(event, payload_json)] {
    windows->evaluate_in_channel_windows(script);
  });
  return {};
}

std::function<void(std::string_view event, std::string payload_json)> event_sink() {
  return [](std::string_view event, std::string payload_json) { (void)emit_json(event, std::move(payload_json)); };
}

jobs::Job new_job(jobs::ProgressEvent progress_event) { return jobs::Job(event_sink(), progress_event, stop_token()); }

void set_emit_observer(EmitObserver observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}

}  // namespace pellux::app
