// pellux-exit-probe <cooperative|stuck>: the launcher's exit under load, as a process of its own.
// It fills every part of the runtime with long work (command tasks, serial tasks, a probe pool,
// timers holding Replies, the presence worker), then exits the way the launcher does after its
// main loop. Cooperative work ends at the stop request and keeps touching process-wide state
// while it winds down; in "stuck" mode one task ignores the stop and must be cut off.
// Exit status 0 when every call got exactly one answer; the test runs it under ThreadSanitizer too.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command.hpp"
#include "minecraft/presence_channel.hpp"
#include "app/task_pool.hpp"

namespace app = pellux::app;
namespace minecraft = pellux::minecraft;

namespace {

// Process-wide state with destructors, as storage and the caches have: workers still touching it
// while static destructors run would be caught by the sanitizer.
std::mutex g_mutex;
std::map<int, std::string> g_journal;
std::vector<int> g_answers;  // per call: how many answers it got

constexpr int kCommandTasks = 24;  // more than the old fixed pool had workers
constexpr int kSerialTasks = 3;
constexpr int kProbeTasks = 6;
constexpr int kTimers = 8;

app::Reply new_call() {
  std::lock_guard lock(g_mutex);
  const int id = static_cast<int>(g_answers.size());
  g_answers.push_back(0);
  return app::Reply([id](const app::Answer&) {
    std::lock_guard lock(g_mutex);
    ++g_answers[static_cast<std::size_t>(id)];
  });
}

struct Started {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  void one() {
    {
      std::lock_guard lock(mutex);
      ++count;
    }
    changed.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
  }
};

// Runs until the exit asks it to stop, then winds down through shared state.
void long_body(Started& started, const app::Reply& reply, int id) {
  started.one();
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait(lock, app::stop_token(), [] { return false; });
  for (int i = 0; i < 200; ++i) {
    std::lock_guard guard(g_mutex);
    g_journal[id * 1000 + i] = "arrêt";
  }
  reply(app::Answer(std::string("\"stopped\"")));
}

}  // namespace

int main(int argc, char** argv) {
  const bool stuck = argc == 2 && std::strcmp(argv[1], "stuck") == 0;
  if (argc != 2 || (!stuck && std::strcmp(argv[1], "cooperative") != 0)) {
    std::fprintf(stderr, "usage: pellux-exit-probe <cooperative|stuck>\n");
    return 2;
  }
  Started started;
  for (int i = 0; i < kCommandTasks; ++i) {
    (void)app::command_pool().post([&started, reply = new_call(), i] { long_body(started, reply, i); });
  }
  for (int i = 0; i < kSerialTasks; ++i) {
    // One runs, the others wait their turn and are dropped at exit: their calls still get answers.
    (void)app::serial_queue().post([&started, reply = new_call(), i] { long_body(started, reply, 100 + i); });
  }
  app::TaskPool& probes = app::new_task_pool("pellux-probe", 4);
  for (int i = 0; i < kProbeTasks; ++i) {
    (void)probes.post([&started, reply = new_call(), i] { long_body(started, reply, 200 + i); });
  }
  for (int i = 0; i < kTimers; ++i) {
    (void)app::run_after(std::chrono::hours(1), [reply = new_call()] { reply(app::Answer(std::string("1"))); });
  }
  auto channel = std::make_shared<minecraft::PresenceChannel>();
  app::own_thread(
      "pellux-presence",
      [channel] {
        while (!channel->closed()) (void)channel->receive_for(std::chrono::seconds(15));
      },
      [channel] { channel->close(); });
  if (stuck) {
    (void)app::command_pool().post([&started] {
      started.one();
      std::this_thread::sleep_for(std::chrono::hours(1));
    });
  }
  // Every command task, the running serial task and the probe pool's four workers are busy.
  const int running = kCommandTasks + 1 + 4 + (stuck ? 1 : 0);
  if (!started.wait_for(running)) {
    std::fprintf(stderr, "the work did not start\n");
    return 4;
  }

  const bool joined = app::shutdown_runtime(std::chrono::milliseconds(stuck ? 1000 : 10000));
  {
    std::lock_guard lock(g_mutex);
    for (std::size_t i = 0; i < g_answers.size(); ++i) {
      if (g_answers[i] != 1) {
        std::fprintf(stderr, "call %zu got %d answers\n", i, g_answers[i]);
        return 3;
      }
    }
  }
  if (joined == stuck) {
    std::fprintf(stderr, joined ? "a stuck task was joined\n" : "cooperative work was not joined\n");
    return 5;
  }
  return app::leave_process(joined, 0);
}
