// The runtime under the commands: answers given later and exactly once, timers, capped pools, and
// the exit of a process full of long work.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/command.hpp"
#include "app/task_pool.hpp"

namespace pellux::app {
namespace {

// Every answer a Reply gave, from whichever thread.
struct Answers {
  // Guards both vectors, since a Reply's callback may run on a timer or pool thread while the test
  // reads them.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;

  // Each call makes a new Reply whose callback records the answer's text (the value when ok,
  // otherwise "ERR " plus the error) and the calling thread's id, then wakes every waiter. The
  // callback captures this, so an Answers must outlive each Reply it handed out.
  Reply reply() {
    return Reply([this](const Answer& a) {
      {
        std::lock_guard lock(mutex);
        texts.push_back(a.ok() ? a.value() : "ERR " + a.error());
        threads.push_back(std::this_thread::get_id());
      }
      changed.notify_all();
    });
  }
  // True once at least n answers have arrived; false after 10 seconds, so a lost answer fails the
  // test instead of hanging it.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return texts.size() >= n; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return texts;
  }
};

// What a Reply records when it is dropped or cancelled without ever being answered.
const std::string kDropped = "ERR " + std::string(kNoAnswerText);

TEST(Reply, CopiesShareOneAnswerAndTheFirstWins) {
  Answers answers;
  {
    Reply reply = answers.reply();
    // The copy shares the original's answer state: the copy's "1" wins, the later "2" and the
    // failure are ignored, and reply.answered() is true though reply itself never answered.
    Reply copy = reply;
    EXPECT_FALSE(copy.answered());
    copy(Answer(std::string("1")));
    reply(Answer(std::string("2")));
    reply(fail("trop tard"));
    EXPECT_TRUE(reply.answered());
  }
  EXPECT_EQ(answers.seen(), std::vector<std::string>{"1"});
}

TEST(Reply, TheLastCopyDroppedUnansweredAnswersOnce) {
  Answers answers;
  {
    Reply reply = answers.reply();
    // Four handles to one answer; leaving the scope drops them all and only the last drop records
    // kDropped, once.
    std::vector<Reply> copies(3, reply);
  }
  EXPECT_EQ(answers.seen(), std::vector<std::string>{kDropped});
}

TEST(Timers, ABodyAnswersLaterFromATimerWithoutHoldingAThread) {
  Answers answers;
  // The init-capture moves the Reply into the timer's body, which answers after 20 ms on a thread
  // other than the test's.
  run_after(std::chrono::milliseconds(20), [reply = answers.reply()] { reply(Answer(std::string("\"plus tard\""))); });
  ASSERT_TRUE(answers.wait_for(1));
  EXPECT_EQ(answers.seen(), std::vector<std::string>{"\"plus tard\""});
  EXPECT_NE(answers.threads[0], std::this_thread::get_id());
}

TEST(Timers, TimersFireInTheirOrderAndACancelledOneAnswersAsDropped) {
  Answers answers;
  TimerId late = run_after(std::chrono::milliseconds(60), [reply = answers.reply()] { reply(Answer(std::string("2"))); });
  run_after(std::chrono::milliseconds(10), [reply = answers.reply()] { reply(Answer(std::string("1"))); });
  // Cancelling drops the body and the Reply it held, so kDropped arrives first, before "1" at 10
  // ms and "2" at 60 ms; a second cancel of the same id returns false.
  TimerId cancelled = run_after(std::chrono::hours(1), [reply = answers.reply()] { reply(Answer(std::string("x"))); });
  EXPECT_TRUE(cancel_timer(cancelled));
  EXPECT_FALSE(cancel_timer(cancelled));
  ASSERT_TRUE(answers.wait_for(3));
  EXPECT_EQ(answers.seen(), (std::vector<std::string>{kDropped, "1", "2"}));
  EXPECT_FALSE(cancel_timer(late)) << "a timer that ran cannot be cancelled";
}

TEST(TaskPool, APoolWithACapQueuesTheTasksBeyondIt) {
  std::mutex m;
  std::condition_variable changed;
  int started = 0;
  bool open = false;
  auto task = [&] {
    std::unique_lock lock(m);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  };
  // Declared after what its tasks touch: its end joins the workers still leaving their wait.
  TaskPool pool("test-capped", 2, std::chrono::seconds(30));
  // With a cap of 2, two tasks start and block until open is set; the third stays queued.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.post(task));
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; }));
    EXPECT_EQ(pool.workers(), 2u);
    EXPECT_EQ(started, 2) << "the third task waits for a free worker";
    // open is set under the lock and the notify comes after it is released; the two blocked tasks
    // then return and the third runs on a freed worker.
    open = true;
  }
  changed.notify_all();
  std::unique_lock lock(m);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 3; }));
}

TEST(TaskPool, ShutdownDropsQueuedTasksWaitsForRunningOnesAndRefusesNewOnes) {
  TaskPool pool("test-stop", 1, std::chrono::seconds(30));
  Answers answers;
  std::atomic<bool> running{false}, finished{false};
  ASSERT_TRUE(pool.post([&] {
    running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  }));
  // Queued behind the sleeping task on the single worker, so it never runs: shutdown drops it, and
  // dropping it drops its Reply, giving the first kDropped.
  ASSERT_TRUE(pool.post([reply = answers.reply()] { reply(Answer(std::string("jamais"))); }));
  while (!running) std::this_thread::yield();
  // Returns true because the running task ends well before the 10-second deadline, which finished
  // confirms.
  EXPECT_TRUE(pool.shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_TRUE(finished);
  // A post after shutdown is refused; the refused task and its Reply are destroyed, giving the
  // second kDropped.
  EXPECT_FALSE(pool.post([reply = answers.reply()] { reply(Answer(std::string("jamais"))); }));
  EXPECT_EQ(answers.seen(), (std::vector<std::string>{kDropped, kDropped}));
  EXPECT_EQ(pool.workers(), 0u);
}

// status -1 and ended false stay as they are when the probe is killed at its limit.
struct ProbeRun {
  int status = -1;
  bool ended = false;
  std::string err;
};

// Runs the exit probe; a probe that has not ended after `limit` is killed and reported as such.
ProbeRun run_probe(const char* program, const char* mode, std::chrono::seconds limit) {
  ProbeRun run;
  // The pid in the name keeps concurrent runs of this test binary from sharing one file.
  std::string err_file = ::testing::TempDir() + "exit-probe-" + std::to_string(::getpid()) + ".err";
  pid_t pid = fork();
  // In the child, stderr goes to the file and the probe replaces the process; 127 reports a
  // failure of either step.
  if (pid == 0) {
    if (!std::freopen(err_file.c_str(), "w", stderr)) _exit(127);
    execl(program, program, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // Polls every 10 ms without blocking; past the deadline the probe is killed and reaped, and the
  // run is returned with ended still false.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.ended = true;
  // An exit code as is, a signal as 128 plus its number: a probe killed by SIGSEGV (11) gives 139.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (FILE* f = std::fopen(err_file.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) run.err.append(buffer, n);
    std::fclose(f);
  }
  std::remove(err_file.c_str());
  return run;
}

// The probe fills the runtime with work that would run for an hour; its exit must end it at once.
TEST(Exit, LongWorkEndsAtTheStopRequestAndTheProcessLeavesWithStatusZero) {
  // Both probe builds run in both modes; each must end within a minute with status 0 and nothing
  // on stderr, where a ThreadSanitizer report would also land.
  for (const char* program : {PELLUX_EXIT_PROBE, PELLUX_EXIT_PROBE_TSAN}) {
    for (const char* mode : {"cooperative", "stuck"}) {
      ProbeRun run = run_probe(program, mode, std::chrono::seconds(60));
      EXPECT_TRUE(run.ended) << program << " " << mode << " still ran after a minute";
      EXPECT_EQ(run.status, 0) << program << " " << mode << "\n" << run.err;
      EXPECT_EQ(run.err, "") << program << " " << mode;
    }
  }
}

}  // namespace
}  // namespace pellux::app
