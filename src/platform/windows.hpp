#pragma once
// Windows as the core modules see them: open, close, hide and show one by its label, and hand work
// to the main thread. The application installs the window shell here at start, so no module but the
// shell links a GUI toolkit; tests install a fake. The functions below forward to the installed one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::platform {

// The application's own pages are served under this scheme and origin.
inline constexpr std::string_view kAppScheme = "pellux";
inline constexpr std::string_view kAppOrigin = "pellux://localhost";

// "pellux://localhost" + path_and_query ("/" when empty).
std::string app_url(std::string_view path_and_query);

// One answer of the application scheme: an embedded page file, or what a route answered later.
struct SchemeResponse {
  std::string body;
  std::string content_type;
  int status = 200;
  bool no_store = false;  // never kept by the engine's caches
};

// Answers one scheme request, once, from any thread.
using SchemeAnswer = std::function<void(SchemeResponse)>;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::optional<Rgba> background;
  bool channel = false;  // page scripts may call commands (application pages only)
  // Run at document start in application pages only (the channel's pages), before their own scripts.
  std::string start_script;
  bool visible = true;
  // For windows without the channel (remote pages): sees each main-frame navigation; false blocks it.
  std::function<bool(const std::string& uri)> on_navigate;
  // Called on the main thread once the window is gone (closed by the player or destroyed).
  std::function<void()> on_destroyed;
};

// Window calls run on the main thread; run_on_main may be called from any thread.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Fails when the label is empty or already taken.
  virtual Status open_window(const WindowSpec& spec) = 0;
  // Each answers false when no window has the label.
  virtual bool has_window(std::string_view label) = 0;
  virtual bool hide_window(std::string_view label) = 0;
  virtual bool show_and_focus_window(std::string_view label) = 0;
  // Closes at once, without asking the window's close handler.
  virtual bool destroy_window(std::string_view label) = 0;
  // Queues fn for the main thread, in the order of the calls.
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Main thread: runs a script in every window whose application page has the channel (events).
  virtual void evaluate_in_channel_windows(const std::string& script) { (void)script; }
};

// Installs `windows` for the whole process; nullptr removes it.
void set_window_system(std::shared_ptr<WindowSystem> windows);
std::shared_ptr<WindowSystem> window_system();

// Without an installed window system (a tool or a test without windows), open_window fails, the
// label calls answer false and run_on_main runs fn at once on the calling thread.
Status open_window(const WindowSpec& spec);
bool has_window(std::string_view label);
bool hide_window(std::string_view label);
bool show_and_focus_window(std::string_view label);
bool destroy_window(std::string_view label);
void run_on_main(std::function<void()> fn);

// Runs fn on the main thread and waits for it; never call it from the main thread. False when
// the exit ended the wait first (the main loop may be gone): fn then never runs if it had not
// started. Without a window system fn runs at once.
bool run_on_main_and_wait(std::function<void()> fn);
// The same with fn's answer; nothing when the exit ended the wait.
template <class Fn>
auto call_on_main(Fn fn) -> std::optional<decltype(fn())> {
  auto answer = std::make_shared<std::optional<decltype(fn())>>();
  if (!run_on_main_and_wait([answer, fn = std::move(fn)]() mutable { answer->emplace(fn()); })) return std::nullopt;
  return std::move(*answer);
}
// The error of a call whose main-thread part the exit cut off.
inline constexpr std::string_view kClosingText = "Le launcher se ferme.";
// The stop that ends those waits: the runtime installs its exit's.
void set_main_wait_stop(std::stop_token stop);

}  // namespace pellux::platform
