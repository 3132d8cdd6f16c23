#include "app/task_pool.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pellux::app {

namespace {

using Clock = std::chrono::steady_clock;

// Command workers beyond this many queue their tasks: a guard against runaway thread creation,
// far above what the page ever has in flight.
constexpr std::size_t kCommandWorkers = 512;
constexpr auto kIdleTimeout = std::chrono::seconds(30);

void name_this_thread(const std::string& name) {
  // The kernel keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Set once by the thread it belongs to, as the very last thing it does.
class DoneFlag {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
  }
  bool is_set() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return ready_.wait_until(lock, deadline, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
};

}  // namespace

// ---- pools ----

struct TaskPool::State {
  struct Worker {
    std::thread thread;
    bool done = false;
  };

  std::string name;
  std::size_t max_workers;
  std::chrono::milliseconds idle_timeout;

  mutable std::mutex mutex;
  std::condition_variable ready;  // a task was queued, or the pool stops
  std::condition_variable ended;  // a worker ended
  std::deque<std::function<void()>> tasks;
  std::list<Worker> workers;  // list: a worker keeps a pointer to its own node
  std::size_t alive = 0;
  std::size_t idle = 0;
  bool stopping = false;

  static void work(const std::shared_ptr<State>& self, Worker* me) {
    name_this_thread(self->name);
    std::unique_lock lock(self->mutex);
    for (;;) {
      if (self->stopping) break;
      if (!self->tasks.empty()) {
        std::function<void()> task = std::move(self->tasks.front());
        self->tasks.pop_front();
        lock.unlock();
        try {
          task();
        } catch (...) {
          // Commands answer their own exceptions; anything else ends here, not the process.
        }
        task = nullptr;  // destroyed before the lock is taken again: it may hold a Reply
        lock.lock();
        continue;
      }
      ++self->idle;
      bool woken =
          self->ready.wait_for(lock, self->idle_timeout, [&] { return self->stopping || !self->tasks.empty(); });
      --self->idle;
      if (!woken) break;  // idle too long
    }
    me->done = true;
    --self->alive;
    self->ended.notify_all();
  }

  // Joins the workers that have ended. Under the lock: an ended worker no longer takes it.
  void reap_locked() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers.erase(it);
    }
  }

  // Starts one more worker; false when the system refuses a thread.
  bool spawn_locked(const std::shared_ptr<State>& self) {
    Worker& node = workers.emplace_back();
    try {
      node.thread = std::thread(&State::work, self, &node);
    } catch (const std::system_error&) {
      workers.pop_back();
      return false;
    }
    ++alive;
    return true;
  }

  // Stops taking tasks and hands back the queued ones, to be destroyed outside the lock.
  std::deque<std::function<void()>> stop() {
    std::lock_guard lock(mutex);
    stopping = true;
    ready.notify_all();
    return std::move(tasks);
  }

  bool join_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex);
    ended.wait_until(lock, deadline, [&] { return alive == 0; });
    reap_locked();
    return workers.empty();
  }
};

TaskPool::TaskPool(std::string name, std::size_t max_workers, std::chrono::milliseconds idle_timeout)
    : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  state_->max_workers = max_workers == 0 ? 1 : max_workers;
  state_->idle_timeout = idle_timeout;
}

TaskPool::~TaskPool() {
  if (shutdown(Clock::now() + std::chrono::seconds(5))) return;
  // Only pools of tests get here; the runtime's own pools are never destroyed.
  std::lock_guard lock(state_->mutex);
  for (State::Worker& w : state_->workers) w.thread.detach();
  state_->workers.clear();
}

bool TaskPool::post(std::function<void()> task) {
  std::unique_lock lock(state_->mutex);
  if (state_->stopping) {
    lock.unlock();
    return false;  // `task` is destroyed on return, outside the lock
  }
  state_->reap_locked();
  state_->tasks.push_back(std::move(task));
  if (state_->tasks.size() > state_->idle && state_->alive < state_->max_workers && !state_->spawn_locked(state_) &&
      state_->alive == 0) {
    // No worker at all and none can start: the task cannot run.
    std::function<void()> refused = std::move(state_->tasks.back());
    state_->tasks.pop_back();
    lock.unlock();
    return false;
  }
  state_->ready.notify_one();
  return true;
}

bool TaskPool::shutdown(std::chrono::steady_clock::time_point deadline) {
  { auto dropped = state_->stop(); }
  return state_->join_until(deadline);
}

std::size_t TaskPool::workers() const {
  std::lock_guard lock(state_->mutex);
  return state_->alive;
}

// ---- the runtime: every pool and owned thread, and the exit ----

namespace {

struct OwnedThread {
  std::string name;
  std::thread thread;
  std::function<void()> stop;
  std::shared_ptr<DoneFlag> done;
};

struct Runtime {
  std::mutex mutex;
  bool stopping = false;
  bool closed = false;  // the exit has given its count: no thread may join the runtime any more
  std::stop_source stop;
  std::vector<TaskPool*> pools;
  std::vector<OwnedThread> threads;
};

// Never destroyed: a thread cut off at exit may still reach it while the process ends.
Runtime& runtime() {
  static Runtime* r = new Runtime();
  return *r;
}

TaskPool& owned_pool(std::string name, std::size_t max_workers) {
  auto* pool = new TaskPool(std::move(name), max_workers, kIdleTimeout);
  Runtime& r = runtime();
  std::unique_lock lock(r.mutex);
  r.pools.push_back(pool);
  if (r.stopping) {
    lock.unlock();
    (void)pool->shutdown(Clock::now());
  }
  return *pool;
}

// ---- timers ----

struct Timers {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<TimerId, std::function<void()>> tasks;
  std::multimap<Clock::time_point, TimerId> due;
  TimerId next_id = 1;
  bool started = false;
  bool stopping = false;

  void loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (due.empty()) {
        changed.wait(lock);
        continue;
      }
      auto first = due.begin()->first;
      if (Clock::now() < first) {
        changed.wait_until(lock, first);
        continue;
      }
      std::vector<std::function<void()>> ready;
      for (auto it = due.begin(); it != due.end() && it->first <= Clock::now();) {
        auto task = tasks.find(it->second);
        ready.push_back(std::move(task->second));
        tasks.erase(task);
        it = due.erase(it);
      }
      lock.unlock();
      for (auto& task : ready) (void)command_pool().post(std::move(task));
      ready.clear();
      lock.lock();
    }
  }

  void stop() {
    std::map<TimerId, std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      dropped.swap(tasks);
      due.clear();
    }
    changed.notify_all();
  }
};

Timers& timers() {
  static Timers* t = new Timers();
  return *t;
}

}  // namespace

TaskPool& command_pool() {
  static TaskPool& pool = owned_pool("pellux-command", kCommandWorkers);
  return pool;
}

TaskPool& serial_queue() {
  static TaskPool& pool = owned_pool("pellux-serial", 1);
  return pool;
}

TaskPool& new_task_pool(std::string name, std::size_t max_workers) { return owned_pool(std::move(name), max_workers); }

TimerId run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  Timers& t = timers();
  TimerId id = 0;
  bool start_thread = false;
  {
    std::lock_guard lock(t.mutex);
    if (t.stopping) return 0;  // `task` is destroyed on return
    start_thread = !t.started;
    t.started = true;
    id = t.next_id++;
    t.tasks.emplace(id, std::move(task));
    t.due.emplace(Clock::now() + delay, id);
  }
  t.changed.notify_all();
  // Outside the timers' lock: at exit own_thread stops the timers at once, which takes it.
  if (start_thread)
    own_thread(
        "pellux-timers", [&t] { t.loop(); }, [&t] { t.stop(); });
  return id;
}

bool cancel_timer(TimerId id) {
  Timers& t = timers();
  std::function<void()> cancelled;
  std::lock_guard lock(t.mutex);
  auto it = t.tasks.find(id);
  if (it == t.tasks.end()) return false;
  cancelled = std::move(it->second);
  t.tasks.erase(it);
  for (auto d = t.due.begin(); d != t.due.end(); ++d) {
    if (d->second == id) {
      t.due.erase(d);
      break;
    }
  }
  return true;
}

void own_thread(std::string name, std::function<void()> body, std::function<void()> stop) {
  auto done = std::make_shared<DoneFlag>();
  Runtime& r = runtime();
  std::unique_lock lock(r.mutex);
  // Past the exit's count a thread would outlive it unseen, into the static destructors.
  if (r.closed) throw std::system_error(std::make_error_code(std::errc::operation_not_permitted), "exit done");
  // Threads that have ended (a game's session) are joined here, so they do not pile up.
  std::erase_if(r.threads, [](OwnedThread& t) {
    if (!t.done->is_set()) return false;
    t.thread.join();
    return true;
  });
  // Started under the lock, so that the exit either counts it or it is never started.
  std::thread thread([name, body = std::move(body), done] {
    name_this_thread(name);
    try {
      body();
    } catch (...) {
      // A long-lived thread reports its own failures; nothing of it may end the process.
    }
    done->set();
  });
  r.threads.push_back(OwnedThread{std::move(name), std::move(thread), stop, done});
  if (r.stopping) {
    lock.unlock();
    if (stop) stop();
  }
}

std::stop_token stop_token() { return runtime().stop.get_token(); }

bool stopping() { return runtime().stop.stop_requested(); }

bool shutdown_runtime(std::chrono::milliseconds grace) {
  const Clock::time_point deadline = Clock::now() + grace;
  Runtime& r = runtime();
  std::vector<TaskPool*> pools;
  std::vector<OwnedThread> threads;
  {
    std::lock_guard lock(r.mutex);
    r.stopping = true;
    pools = r.pools;
    threads = std::move(r.threads);
    r.threads.clear();
  }
  r.stop.request_stop();
  // First nothing takes new work anywhere, then everything is waited for.
  for (OwnedThread& t : threads) {
    if (t.stop) t.stop();
  }
  for (TaskPool* pool : pools) (void)pool->shutdown(Clock::now());
  bool joined = true;
  for (TaskPool* pool : pools) joined = pool->shutdown(deadline) && joined;
  // A body still running (a launch finishing) may own threads after the list was taken: they
  // were stopped as they came and are waited for within the same grace, until none is left.
  for (;;) {
    for (OwnedThread& t : threads) {
      if (t.done->wait_until(deadline)) {
        t.thread.join();
      } else {
        t.thread.detach();  // cut off: the process leaves without waiting for it
        joined = false;
      }
    }
    std::lock_guard lock(r.mutex);
    if (r.threads.empty()) {
      r.closed = true;
      break;
    }
    threads = std::move(r.threads);
    r.threads.clear();
  }
  return joined;
}

int leave_process(bool joined, int status) {
  if (joined) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace pellux::app
