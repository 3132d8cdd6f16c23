#pragma once
// Start-up: the window shell, the setup hook, the close guard, the channel to the dispatcher and
// the rule of which windows get that channel.
#include <functional>
#include <memory>
#include <string_view>

#include "minecraft/presence.hpp"
#include "shell/window_shell.hpp"
#include "util/result.hpp"

namespace pellux::app {

// The process's run routine: builds the context on an 8 MiB thread, opens the main window, runs
// the setup hook and the event loop, then ends the work (shutdown_runtime) and leaves with 0.
// Fatal start-up failures end the process with status 101.
// Options: --automation lets WebDriver drive the main window (and enables the test commands
// `__test_emit` and `__test_file_dialog`).
int run(int argc, char** argv);

// The setup hook: lays out the data folder, removes what earlier runs left behind (natives
// folders, stale update folders), then creates the presence channel once, starts its
// worker thread (stopped and joined at exit) and posts the idle presence. A failure leaves the
// presence untouched.
using PresenceWorker = std::function<void(std::shared_ptr<minecraft::PresenceChannel>)>;
Status app_setup(const PresenceWorker& worker);
// Hands the runtime to the core modules (part of app_setup): it owns every game session's
// threads, and its exit ends the waits for the main thread.
void install_runtime_seams();

// The Discord presence worker that the run routine hands to the setup hook.
void discord_presence_worker(std::shared_ptr<minecraft::PresenceChannel> channel);

// The window-event handler: while a game runs, a close request on "main" hides it instead.
void main_window_close_guard(shell::WindowEvent& event);

// One page message {cmd, args}: dispatched, answered through the reply exactly once.
void handle_page_message(shell::PageMessage message, shell::PageReply reply);

// The windows whose application pages may call commands: "main" and the session-log windows
// ("session-logs-{pid}"). The sign-in window never gets the channel.
bool channel_window_label(std::string_view label);

// The shell options that route page messages and window events here.
shell::ShellOptions shell_options(bool automation,
                                  std::function<std::optional<shell::SchemeResponse>(std::string_view)> assets);

}  // namespace pellux::app
