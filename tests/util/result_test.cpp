#include "util/result.hpp"

#include <gtest/gtest.h>

namespace pellux {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return fail("impair: " + std::to_string(n));
  return n / 2;
}

TEST(Result, CarriesValueOrErrorText) {
  auto good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  auto bad = half(3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "impair: 3");
  Status done;
  EXPECT_TRUE(done.ok());
  Status broken = fail("x");
  EXPECT_EQ(broken.error(), "x");
}

}  // namespace
}  // namespace pellux
