#pragma once
// A thread with a chosen stack size, run to completion while the caller waits.
#include <cstddef>
#include <functional>
#include <string>

#include "util/result.hpp"

namespace pellux::platform {

// Runs `body` on a new thread with `stack_bytes` of stack and joins it. Fails (with the system's
// text) only when the thread cannot be created; `body` itself must not throw.
Status run_joined_thread(std::size_t stack_bytes, const std::string& name, const std::function<void()>& body);

}  // namespace pellux::platform
