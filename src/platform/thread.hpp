#pragma once
// A thread with a chosen stack size, run to completion while the caller waits; and threads that
// outlive their caller, owned by whoever the process installs.
#include <cstddef>
#include <functional>
#include <string>

#include "util/result.hpp"

namespace pellux::platform {

// Runs `body` on a new thread with `stack_bytes` of stack and joins it. Fails (with the system's
// text) only when the thread cannot be created; `body` itself must not throw.
Status run_joined_thread(std::size_t stack_bytes, const std::string& name, const std::function<void()>& body);

// Starts a thread that may outlive its caller (a name lookup that cannot be cut) through the
// installed owner. The launcher installs its runtime's, so that the exit knows every such thread
// and leaves without those still running once its grace is over. Without one (tools, tests) the
// thread is kept here: joined by a later start once it has ended, else left to the process's end.
// Throws std::system_error when no thread can be made.
void start_owned_thread(std::string name, std::function<void()> body);
using ThreadOwner = std::function<void(std::string name, std::function<void()> body)>;
// Empty goes back to the threads kept here.
void set_thread_owner(ThreadOwner owner);

}  // namespace pellux::platform
