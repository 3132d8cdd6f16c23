#pragma once
// Driving the real window shell from a test: turning the main loop and running page scripts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/run.hpp"
#include "platform/window_shell.hpp"

namespace pellux::app::testing {

// Starts the shell once per test process (with these pages); fails when no display opens.
inline Status init_test_shell(std::function<std::optional<platform::SchemeResponse>(std::string_view)> assets) {
  if (platform::shell_ready()) return {};
  int argc = 1;
  char name[] = "window_tests";
  char* args[] = {name, nullptr};
  char** argv = args;
  return platform::shell_init(argc, argv, shell_options(false, std::move(assets)));
}

// Runs the main loop until `done` or the deadline.
template <class Pred>
inline bool pump_until(Pred done, int timeout_ms = 10000) {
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
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    out->value = text ? text : "undefined";
    out->ok = true;
    g_free(text);
    g_object_unref(value);
  } else {
    out->value = error ? error->message : "error";
    if (error) g_error_free(error);
  }
  out->done = true;
}

// Runs an async function body in the page and waits for its (awaited) result.
inline std::string js(std::string_view label, const std::string& body) {
  auto* view = static_cast<WebKitWebView*>(platform::window_webview(label));
  if (!view) return "<no window>";
  JsResult result;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_js_finished, &result);
  if (!pump_until([&] { return result.done; })) return "<timeout>";
  return result.ok ? result.value : "<js error> " + result.value;
}

inline bool wait_loaded(std::string_view label) {
  auto* view = static_cast<WebKitWebView*>(platform::window_webview(label));
  if (!view) return false;
  if (!pump_until([&] { return !webkit_web_view_is_loading(view); })) return false;
  return js(label, "return document.readyState") == "complete";
}

}  // namespace pellux::app::testing
