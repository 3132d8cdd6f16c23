// Reading the side a Result does not hold is a programming error that a debug build stops at,
// instead of a library text ("std::get: wrong index for variant") reaching the page. The suite
// builds without assertions, so this unit turns them on for a type of its own (no other unit
// has its Result).
#undef NDEBUG
#include <string>

#include <gtest/gtest.h>

#include "util/result.hpp"

namespace pellux {
namespace {

struct Launched {
  int pid = 0;
};

TEST(ResultWrongSide, ValueOfAFailureOrErrorOfASuccessStopsADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Result<Launched> failed = fail("Impossible de lancer le jeu");
  Result<Launched> started = Launched{42};
  EXPECT_EQ(started.value().pid, 42);
  EXPECT_EQ(failed.error(), "Impossible de lancer le jeu");
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of a failed Result");
  EXPECT_DEATH((void)failed->pid, "value\\(\\) of a failed Result");
  EXPECT_DEATH((void)std::move(failed).value(), "value\\(\\) of a failed Result");
  EXPECT_DEATH((void)started.error(), "error\\(\\) of a successful Result");
  EXPECT_DEATH((void)started.kind(), "error\\(\\) of a successful Result");
  EXPECT_DEATH((void)std::move(started).take_error(), "error\\(\\) of a successful Result");
}

}  // namespace
}  // namespace pellux
