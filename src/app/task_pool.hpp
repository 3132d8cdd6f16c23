#pragma once
// The worker pool on which asynchronous commands run.
#include <functional>

namespace pellux::app {

// Queues a task on the pool; it runs to completion on a worker thread. Never blocks the caller.
void start_task(std::function<void()> task);

}  // namespace pellux::app
