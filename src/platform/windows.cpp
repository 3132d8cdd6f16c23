#include "platform/windows.hpp"

#include <mutex>
#include <utility>

namespace pellux::platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<WindowSystem> g_windows;

}  // namespace

std::string app_url(std::string_view path_and_query) {
  std::string url(kAppOrigin);
  if (path_and_query.empty() || path_and_query.front() != '/') url += '/';
  url += path_and_query;
  return url;
}

void set_window_system(std::shared_ptr<WindowSystem> windows) {
  std::lock_guard lock(g_mutex);
  g_windows = std::move(windows);
}

std::shared_ptr<WindowSystem> window_system() {
  std::lock_guard lock(g_mutex);
  return g_windows;
}

Status open_window(const WindowSpec& spec) {
  auto windows = window_system();
  if (!windows) return fail("fenêtre impossible: l'interface n'est pas initialisée");
  return windows->open_window(spec);
}

bool has_window(std::string_view label) {
  auto windows = window_system();
  return windows && windows->has_window(label);
}

bool hide_window(std::string_view label) {
  auto windows = window_system();
  return windows && windows->hide_window(label);
}

bool show_and_focus_window(std::string_view label) {
  auto windows = window_system();
  return windows && windows->show_and_focus_window(label);
}

bool destroy_window(std::string_view label) {
  auto windows = window_system();
  return windows && windows->destroy_window(label);
}

void run_on_main(std::function<void()> fn) {
  auto windows = window_system();
  if (windows) {
    windows->run_on_main(std::move(fn));
  } else if (fn) {
    fn();  // no main loop to wait for: the window calls inside answer that there is no window
  }
}

}  // namespace pellux::platform
