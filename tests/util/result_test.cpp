/*
 * Checks that Result holds either a value or an error text with a kind, and that PELLUX_TRY and
 * PELLUX_CHECK pass a failure up unchanged. half fails on odd input, quarter chains two fallible
 * steps so that either one can fail, and check_even turns half into a Status.
 */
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

namespace pellux {
namespace {

Result<int> quarter(int n) {
  PELLUX_TRY(int h, half(n));
  // This step fails with Invalid, which tells it apart from half's failure, whose default Other
  // kind shows in quarter(3).
  PELLUX_TRY(int q, h % 2 ? Result<int>(fail(ErrorKind::Invalid, "demi impair")) : Result<int>(h / 2));
  return q;
}

Status check_even(int n) {
  PELLUX_CHECK(half(n));
  return {};
}

TEST(Result, PropagationKeepsKindAndText) {
  EXPECT_EQ(*quarter(8), 2);
  auto odd = quarter(3);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.kind(), ErrorKind::Other);
  EXPECT_EQ(odd.error(), "impair: 3");
  auto half_odd = quarter(6);
  ASSERT_FALSE(half_odd);
  EXPECT_EQ(half_odd.kind(), ErrorKind::Invalid);
  EXPECT_EQ(half_odd.error(), "demi impair");
  EXPECT_TRUE(check_even(4));
  Status bad = check_even(5);
  EXPECT_EQ(bad.error(), "impair: 5");
}

}  // namespace
}  // namespace pellux
