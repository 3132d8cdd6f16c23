// The application context is built on a joined thread with an 8 MiB stack; work handed to the
// main thread runs there.
#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <vector>

#include "platform/thread.hpp"
#include "platform/window_shell.hpp"

namespace pellux::platform {
namespace {

TEST(JoinedThread, RunsTheBodyOnItsOwnLargeStackAndWaits) {
  std::size_t stack = 0;
  std::thread::id id;
  bool finished = false;
  Status run = run_joined_thread(8 * 1024 * 1024, "pellux-context", [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    id = std::this_thread::get_id();
    finished = true;
  });
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(finished);  // joined before returning
  EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(RunOnMain, WorkFromAnyThreadRunsOnTheLoopThreadInOrder) {
  // The main thread is between loop iterations while the worker posts: the work must still wait
  // for the loop instead of running on the worker.
  std::vector<std::thread::id> ran_on;
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      run_on_main([&, i] {
        ran_on.push_back(std::this_thread::get_id());
        order.push_back(i);
      });
    }
  });
  worker.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (order.size() < 3 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (std::thread::id id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace pellux::platform
