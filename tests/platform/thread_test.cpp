// The application context is built on a joined thread with an 8 MiB stack.
#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/thread.hpp"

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

}  // namespace
}  // namespace pellux::platform
