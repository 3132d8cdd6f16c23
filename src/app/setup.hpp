#pragma once
// What the launcher sets up once it runs, beside its window: the data folder, the clean-ups of
// earlier runs, the presence channel, the runtime's seams, and which windows get the channel.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "minecraft/presence.hpp"
#include "util/result.hpp"

namespace pellux::app {

// The setup hook: lays out the data folder, removes what earlier runs left behind (natives
// folders, stale update folders), then creates the presence channel once, starts its
// worker thread (stopped and joined at exit) and posts the idle presence. A failure leaves the
// presence untouched.
using PresenceWorker = std::function<void(std::shared_ptr<minecraft::PresenceChannel>)>;
Status app_setup(const PresenceWorker& worker);
// Hands the runtime to the core modules (part of app_setup): it owns every game session's
// threads and every name lookup's, and its exit ends the waits for the main thread.
void install_runtime_seams();

// The Discord presence worker that the run routine hands to the setup hook.
void discord_presence_worker(std::shared_ptr<minecraft::PresenceChannel> channel);

// The windows whose application pages may call commands: "main" and the session-log windows
// ("session-logs-{pid}"). The sign-in window never gets the channel.
bool channel_window_label(std::string_view label);

// Writes the message and ends the process with status 101 at once: the webviews' processes and
// running workers must not run teardown code then.
[[noreturn]] void fatal_exit(const std::string& message);

}  // namespace pellux::app
