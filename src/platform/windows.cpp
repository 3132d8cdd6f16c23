/*
 * Keeps the process-wide window system and the exit's stop token behind one mutex. Each forwarding
 * call copies the shared_ptr under the lock and calls through it after releasing the lock, so a
 * concurrent set_window_system cannot destroy the system mid-call. run_on_main_and_wait shares a
 * Handoff with the queued task and waits on it until the task is done or the stop is requested.
 */
#include "platform/windows.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace pellux::platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<WindowSystem> g_windows;
std::stop_token g_main_wait_stop;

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

void set_main_wait_stop(std::stop_token stop) {
  std::lock_guard lock(g_mutex);
  g_main_wait_stop = std::move(stop);
}

bool run_on_main_and_wait(std::function<void()> fn) {
  struct Handoff {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    bool abandoned = false;
  };
  std::stop_token stop;
  {
    std::lock_guard lock(g_mutex);
    // A default-constructed token is never stopped, so before set_main_wait_stop the wait below
    // lasts until fn finishes.
    stop = g_main_wait_stop;
  }
  // The Handoff is shared because the queued task may run after this function has returned false.
  auto handoff = std::make_shared<Handoff>();
  run_on_main([handoff, fn = std::move(fn)] {
    {
      std::lock_guard lock(handoff->mutex);
      // Checking under the mutex orders fn's start against the waiter giving up: either fn starts
      // before abandoned is set, and then runs to its end with no one waiting, or it never runs.
      if (handoff->abandoned) return;
    }
    fn();
    {
      std::lock_guard lock(handoff->mutex);
      handoff->done = true;
    }
    handoff->changed.notify_all();
  });
  std::unique_lock lock(handoff->mutex);
  // The stop-token overload returns the predicate's value, so a stop after done still counts as
  // success.
  if (handoff->changed.wait(lock, stop, [&] { return handoff->done; })) return true;
  handoff->abandoned = true;
  return false;
}

}  // namespace pellux::platform
