#pragma once
// The request to end the application with an exit status, callable from any thread (the update
// hand-off makes it before it answers). The launcher's run installs a handler that ends the main
// loop and then leaves with the status through the clean exit; tools install their own.
#include <functional>
#include <optional>

namespace pellux::app {

using ExitHandler = std::function<void(int status)>;

// Installs the handler for the whole process; an empty one makes requests only recorded.
void set_exit_handler(ExitHandler handler);

// Records the status (the first request wins) and calls the handler.
void request_exit(int status);

// The status of the first request, or nothing when none was made.
std::optional<int> requested_exit_status();

}  // namespace pellux::app
