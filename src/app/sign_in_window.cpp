#include "app/sign_in_window.hpp"

#include <utility>

#include "platform/windows.hpp"

namespace pellux::app {

auth::SignInWindows shell_sign_in_windows() {
  auth::SignInWindows windows;
  windows.open = [](auth::SignInWindowSpec spec) -> Status {
    platform::WindowSpec window;
    window.label = std::move(spec.label);
    window.title = std::move(spec.title);
    window.url = std::move(spec.url);
    window.width = spec.width;
    window.height = spec.height;
    window.channel = false;  // a remote page never gets the command channel
    window.on_navigate = std::move(spec.on_navigate);
    window.on_destroyed = std::move(spec.on_destroyed);
    // Without a window system run_on_main runs at once and the open fails with its own text.
    return platform::call_on_main([&window] { return platform::open_window(window); })
        .value_or(fail(std::string(platform::kClosingText)));
  };
  windows.close = [](const std::string& label) {
    platform::run_on_main([label] { (void)platform::destroy_window(label); });
  };
  return windows;
}

}  // namespace pellux::app
