#include "app/task_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pellux::app {

namespace {

// Commands block on network and disk work (and a sign-in waits for the player), so the pool is
// larger than the core count; tasks beyond it wait their turn.
constexpr unsigned kWorkers = 16;

class TaskPool {
 public:
  TaskPool() {
    for (unsigned i = 0; i < kWorkers; ++i) std::thread([this] { work(); }).detach();
  }
  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

void start_task(std::function<void()> task) {
  // Never destroyed: detached workers may still hold it while the process exits.
  static TaskPool* pool = new TaskPool();
  pool->push(std::move(task));
}

}  // namespace pellux::app
