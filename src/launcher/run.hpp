#pragma once
// The launcher program: the window shell, the setup hook, the close guard and the channel from
// the pages to the dispatcher. The only part of the core that links the GUI toolkit.
#include <functional>
#include <optional>
#include <string_view>

#include "shell/window_shell.hpp"

namespace pellux::launcher {

// The process's run routine: builds the context on an 8 MiB thread, opens the main window, runs
// the setup hook and the event loop, then ends the work (shutdown_runtime) and leaves with 0.
// Fatal start-up failures end the process with status 101.
// Options: --automation lets WebDriver drive the main window (and enables the test commands
// `__test_emit` and `__test_file_dialog`).
int run(int argc, char** argv);

// The window-event handler: while a game runs, a close request on "main" hides it instead.
void main_window_close_guard(shell::WindowEvent& event);

// One page message {cmd, args}: dispatched, answered through the reply exactly once.
void handle_page_message(shell::PageMessage message, shell::PageReply reply);

// The shell options that route page messages and window events here, and friends' pictures to
// the core.
shell::ShellOptions shell_options(bool automation,
                                  std::function<std::optional<shell::SchemeResponse>(std::string_view)> assets);

}  // namespace pellux::launcher
