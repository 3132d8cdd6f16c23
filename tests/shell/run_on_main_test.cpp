// Work handed to the main thread runs there, in order, from the shell and through platform's
// window calls once the shell is installed behind them.
#include <glib.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.hpp"
#include "shell/window_shell.hpp"

namespace pellux::shell {
namespace {

TEST(RunOnMain, WorkFromAnyThreadRunsOnTheLoopThreadInOrder) {
  platform::set_window_system(window_system());
  // The main thread is between loop iterations while the worker posts: the work must still wait
  // for the loop instead of running on the worker.
  std::vector<std::thread::id> ran_on;
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 4; ++i) {
      auto work = [&, i] {
        ran_on.push_back(std::this_thread::get_id());
        order.push_back(i);
      };
      if (i % 2 == 0) {
        run_on_main(work);
      } else {
        platform::run_on_main(work);
      }
    }
  });
  worker.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (order.size() < 4 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  platform::set_window_system(nullptr);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(ran_on.size(), 4u);
  for (std::thread::id id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace pellux::shell
