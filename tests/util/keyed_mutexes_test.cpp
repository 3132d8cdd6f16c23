#include "util/keyed_mutexes.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pellux::util {
namespace {

TEST(KeyedMutexes, AKeysEntryGoesWithItsLastUser) {
  KeyedMutexes locks;
  // Keys the page made up, as unknown account ids: none stays once its user is done.
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&locks, t] {
      for (int i = 0; i < 2000; ++i) {
        auto held = locks.get("inconnu-" + std::to_string(t) + "-" + std::to_string(i % 50));
        std::lock_guard lock(*held);
      }
    });
  }
  for (std::thread& user : users) user.join();
  EXPECT_EQ(locks.size(), 0u);

  auto first = locks.get("acc-1");
  auto second = locks.get("acc-1");
  EXPECT_EQ(locks.size(), 1u);
  first.reset();
  EXPECT_EQ(locks.size(), 1u) << "kept while one user holds it";
  second.reset();
  EXPECT_EQ(locks.size(), 0u);
}

// Whether another thread could take the key's mutex right now.
bool free_elsewhere(KeyedMutexes& locks, const std::string& key) {
  bool free = false;
  std::thread other([&] {
    auto held = locks.get(key);
    free = held->try_lock();
    if (free) held->unlock();
  });
  other.join();
  return free;
}

TEST(KeyedMutexes, TwoUsersOfOneKeyExcludeEachOtherAndOtherKeysGoOn) {
  KeyedMutexes locks;
  auto holder = locks.get("acc-1");
  std::unique_lock held(*holder);
  EXPECT_FALSE(free_elsewhere(locks, "acc-1"));
  EXPECT_TRUE(free_elsewhere(locks, "acc-2"));
  held.unlock();
  holder.reset();

  // The entry made again for the next user is the one the user after it finds.
  auto next = locks.get("acc-1");
  std::unique_lock again(*next);
  EXPECT_FALSE(free_elsewhere(locks, "acc-1"));
  again.unlock();
  EXPECT_TRUE(free_elsewhere(locks, "acc-1"));
}

}  // namespace
}  // namespace pellux::util
