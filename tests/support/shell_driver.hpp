#pragma once
// Drives the real window shell from a test on the main thread: turns the main loop until a
// condition holds, and runs scripts in a window's page.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "platform/glib_handles.hpp"
#include "shell/window_shell.hpp"

namespace pellux::testing {

// Starts the shell once per process with `options` (later calls keep the first options). Fails
// when no display can be opened.
inline Status start_shell(shell::ShellOptions options) {
  if (shell::shell_ready()) return {};
  int argc = 1;
  char name[] = "window_tests";
  char* args[] = {name, nullptr};
  char** argv = args;
  return shell::shell_init(argc, argv, std::move(options));
}

// Runs the main loop until `done` or the deadline (generous: web processes start slowly on a
// loaded machine).
template <class Pred>
bool pump_until(Pred done, int timeout_ms = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

inline void pump_for(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  pump_until([&] { return std::chrono::steady_clock::now() > until; }, ms + 1000);
}

struct JsResult {
  bool done = false;
  bool ok = false;
  std::string value;  // strings as they are, other values as JSON
};

inline void on_js_finished(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<JsResult*>(data);
  platform::GErrorPtr error;
  platform::GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, platform::out_error(error)));
  if (value) {
    platform::GCharPtr text(jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get())
                                                          : jsc_value_to_json(value.get(), 0));
    out->value = text ? text.get() : "undefined";
    out->ok = true;
  } else {
    out->value = platform::error_text(error, "error");
  }
  out->done = true;
}

// Runs an async function body in the page of the window `label` and waits for its (awaited) result.
inline std::string js(std::string_view label, const std::string& body) {
  auto* view = static_cast<WebKitWebView*>(shell::window_webview(label));
  if (!view) return "<no window>";
  JsResult result;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_js_finished, &result);
  if (!pump_until([&] { return result.done; })) return "<timeout>";
  return result.ok ? result.value : "<js error> " + result.value;
}

inline bool wait_loaded(std::string_view label) {
  auto* view = static_cast<WebKitWebView*>(shell::window_webview(label));
  if (!view) return false;
  if (!pump_until([&] { return !webkit_web_view_is_loading(view); })) return false;
  return js(label, "return document.readyState") == "complete";
}

}  // namespace pellux::testing
