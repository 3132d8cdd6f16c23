#include "app/sign_in_window.hpp"

#include <future>
#include <memory>
#include <utility>

#include "platform/window_shell.hpp"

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
    window.channel = false;
    window.on_navigate = std::move(spec.on_navigate);
    window.on_destroyed = std::move(spec.on_destroyed);
    // Without a shell no loop would ever run the queued open: refuse at once with its own text
    // (open_window touches nothing before that check).
    if (!platform::shell_ready()) return platform::open_window(window);
    auto opened = std::make_shared<std::promise<Status>>();
    auto result = opened->get_future();
    platform::run_on_main([opened, window = std::move(window)] { opened->set_value(platform::open_window(window)); });
    return result.get();
  };
  windows.close = [](const std::string& label) {
    if (!platform::shell_ready()) return;
    platform::run_on_main([label] { (void)platform::destroy_window(label); });
  };
  return windows;
}

}  // namespace pellux::app
