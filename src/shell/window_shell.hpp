#pragma once
// The window shell: GTK 3 windows holding WebKitGTK 4.1 webviews, the application's own URI scheme
// serving the embedded pages, and the page-to-core message channel.
//
// Channel protocol (the page side lives in the front end's bridge):
//   page -> core: window.webkit.messageHandlers.pellux.postMessage(JSON.stringify({cmd, args}))
//                 returns a promise that resolves with ONE JSON text:
//                 {"ok":<result JSON>} or {"err":"<error text as a JSON string>"}.
//                 The answer travels as the reply body, never as a script literal, so large
//                 results (tens of MB of data URLs) pass without re-parsing by the script engine.
//   core -> page: the core evaluates
//                 window.__pelluxEmit && window.__pelluxEmit("<event>", <payload JSON>)
//                 in every channel window.
// Only windows opened on the application scheme with `channel` set, under a label the application's
// rule allows, get the message handler; a message whose page is not on the application scheme is
// refused as well. Everything here runs on the GTK main thread unless a function says otherwise.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows.hpp"
#include "util/result.hpp"

namespace pellux::shell {

using SchemeResponse = platform::SchemeResponse;
using SchemeAnswer = platform::SchemeAnswer;

// Answers one page message. Callable from any thread; the first send wins, later ones are dropped.
// A reply dropped without an answer answers the page with an error, so no promise stays pending.
class PageReply {
 public:
  struct State;
  explicit PageReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void send(std::string json_text) const;

 private:
  std::shared_ptr<State> state_;
};

struct PageMessage {
  std::string window_label;
  void* webview = nullptr;  // WebKitWebView*
  std::string body;         // the text that the page posted
};

enum class WindowEventKind { CloseRequested, Destroyed };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
  bool prevent_close = false;  // set by the handler to refuse a close request
};

struct ShellOptions {
  // The application's identifier: the program name and window class the desktop groups windows by.
  std::string application_id;
  bool automation = false;     // allow WebDriver to drive the view of `automation_window`
  std::string automation_window;
  // What the WebDriver session sees of the application: its browser name and "major.minor.micro".
  std::string automation_name;
  std::string automation_version;
  // The embedded pages; nullopt answers 404.
  std::function<std::optional<SchemeResponse>(std::string_view path_and_query)> assets;
  // Routes answered later, off the main thread, asked before `assets` for the channel's windows
  // only: true when the path is its own (it then answers, once, from any thread).
  std::function<bool(std::string_view path_and_query, platform::SchemeAnswer answer)> deferred_assets;
  // The application's rule of which window labels may get the channel; empty grants none.
  std::function<bool(std::string_view label)> channel_label;
  std::function<void(PageMessage, PageReply)> on_message;
  std::function<void(WindowEvent&)> on_window_event;
};

// Initialises GTK and the web context once. Fails when no display can be opened.
Status shell_init(int& argc, char**& argv, ShellOptions options);
bool shell_ready();

Status open_window(const platform::WindowSpec& spec);
bool has_window(std::string_view label);
void* window_webview(std::string_view label);  // WebKitWebView*, or null
bool hide_window(std::string_view label);
bool show_and_focus_window(std::string_view label);
bool is_window_visible(std::string_view label);
// Asks the window to close, as the title bar's button does (the window-event handler may refuse).
bool request_close_window(std::string_view label);
// Closes at once, without asking the window-event handler.
bool destroy_window(std::string_view label);

// Evaluates a script in every channel window whose page is on the application scheme.
void evaluate_in_channel_windows(const std::string& script);

// Runs fn on the main thread (any thread may call it; queued even when the loop is not yet running).
void run_on_main(std::function<void()> fn);

void run_main_loop();   // returns when the last window is gone or quit_main_loop is called
void quit_main_loop();

// The window icon for every window of the application: size x size pixels of 8-bit RGBA.
void set_default_icon_rgba(std::string_view rgba, int size);

// These windows as the core modules reach them (platform::set_window_system installs it).
std::shared_ptr<platform::WindowSystem> window_system();

}  // namespace pellux::shell
