#pragma once
// A window system without a display, for tests of modules that open, hide or close windows: it
// keeps the open windows by label, queues main-thread work until the test runs it, and lets the
// test close a window as the player would. Install it with FakeWindows::Installed.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows.hpp"

namespace pellux::testing {

class FakeWindows final : public platform::WindowSystem {
 public:
  Status open_window(const platform::WindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    if (spec.label.empty() || windows_.contains(spec.label)) {
      return fail("fenêtre impossible: le libellé « " + spec.label + " » est déjà pris");
    }
    windows_[spec.label] = Window{spec, spec.visible};
    opened_.push_back(spec);
    return {};
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return windows_.contains(std::string(label));
  }
  bool hide_window(std::string_view label) override { return set_visible(label, false); }
  bool show_and_focus_window(std::string_view label) override { return set_visible(label, true); }
  bool destroy_window(std::string_view label) override { return close(label); }
  void run_on_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(fn));
  }

  // Runs the queued work in order on the calling thread, including work queued meanwhile;
  // answers how many ran.
  int run_pending() {
    int ran = 0;
    while (true) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return ran;
        fn = std::move(queued_.front());
        queued_.pop_front();
      }
      if (fn) fn();
      ++ran;
    }
  }

  // The player closes the window: it goes and its on_destroyed runs.
  bool close(std::string_view label) {
    std::function<void()> on_destroyed;
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(std::string(label));
      if (it == windows_.end()) return false;
      on_destroyed = std::move(it->second.spec.on_destroyed);
      windows_.erase(it);
    }
    if (on_destroyed) on_destroyed();
    return true;
  }

  bool is_visible(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    return it != windows_.end() && it->second.visible;
  }
  // Every spec opened so far, in order (closed windows included).
  std::vector<platform::WindowSpec> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  // Installs a fresh fake for one test and removes it afterwards.
  struct Installed {
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    Installed() { platform::set_window_system(windows); }
    ~Installed() { platform::set_window_system(nullptr); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    FakeWindows* operator->() const { return windows.get(); }
  };

 private:
  struct Window {
    platform::WindowSpec spec;
    bool visible = true;
  };

  bool set_visible(std::string_view label, bool visible) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return false;
    it->second.visible = visible;
    return true;
  }

  std::mutex mutex_;
  std::map<std::string, Window> windows_;
  std::vector<platform::WindowSpec> opened_;
  std::deque<std::function<void()>> queued_;
};

}  // namespace pellux::testing
