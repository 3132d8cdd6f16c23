#pragma once
// The threads that run the launcher's work, and their end at exit.
//
// - `command_pool()`: asynchronous commands. Elastic: a task never waits behind a running one
//   while the pool is under its cap; idle workers end after a while.
// - `serial_queue()`: the synchronous commands, one at a time in the order of the calls.
// - `new_task_pool(name, cap)`: a pool of its own for work that may block for long (server status
//   probes), so that it never ties up the command workers; past its cap, tasks queue.
// - `run_after(delay, task)`: a timer; the task then runs on the command pool. A body that waits
//   (a paused download, a poll) keeps its Reply in the timer's task instead of holding a thread.
// - `own_thread(body, stop)`: a long-lived thread (the presence worker, a game's output readers
//   and exit watcher) that the exit stops and joins, or accounts for when it outlives the grace.
// - `shutdown_runtime(grace)`: the exit (see there).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace pellux::app {

class TaskPool {
 public:
  TaskPool(std::string name, std::size_t max_workers, std::chrono::milliseconds idle_timeout);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues a task; an idle worker takes it, else a new worker starts (up to the cap). Never blocks.
  // After shutdown began the task is destroyed unrun (a Reply it holds then answers) and false
  // comes back. A task that throws loses its exception; commands catch their own.
  bool post(std::function<void()> task);

  // Stops taking tasks, destroys the queued ones unrun and waits until `deadline` for the running
  // ones. True when every worker has ended and was joined.
  bool shutdown(std::chrono::steady_clock::time_point deadline);

  // Workers alive right now (running or idle).
  std::size_t workers() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

TaskPool& command_pool();
TaskPool& serial_queue();
// A pool owned by the runtime: it lives until the process ends and the exit shuts it down.
TaskPool& new_task_pool(std::string name, std::size_t max_workers);

// Runs `task` on the command pool once `delay` has passed. At exit a pending task is destroyed
// unrun. The id cancels it.
using TimerId = std::uint64_t;
TimerId run_after(std::chrono::milliseconds delay, std::function<void()> task);
// True when the task had not started yet: it is destroyed unrun.
bool cancel_timer(TimerId id);

// Starts a thread that the exit stops (by calling `stop`, when given) and joins; one started while
// the exit waits is stopped at once and waited for within the same grace. Throws
// std::system_error when the thread cannot be created, or once the exit has joined its threads.
void own_thread(std::string name, std::function<void()> body, std::function<void()> stop);

// Requested once the exit has begun: long bodies check it at their safe points (between files,
// between requests) and end early; waits can use it with std::condition_variable_any.
std::stop_token stop_token();
bool stopping();

// At exit, how long running bodies get to reach a safe point before the process leaves without them.
inline constexpr std::chrono::milliseconds kExitGrace = std::chrono::seconds(2);

// The clean exit, called once the main loop has ended: stop taking work, request the stop, drop
// pending timers and queued tasks (their Replies answer), stop the owned threads, then wait until
// `grace` has passed for running bodies and join every thread. True when every thread ended;
// false when some body is still running: the caller must then leave without running static
// destructors (leave_process).
bool shutdown_runtime(std::chrono::milliseconds grace);

// Ends the process with `status`: returns it when everything was joined (static destructors may
// run, no worker is left), else flushes the standard streams and leaves at once with std::_Exit.
int leave_process(bool joined, int status);

}  // namespace pellux::app
