/*
 * Table-driven checks of three text helpers: mask_launch_tokens puts eight question marks in place
 * of only the argument right after an exact --accessToken or --clientToken,
 * replace_arch_placeholder turns each ${arch} into 64, and replace_char swaps one character for a
 * string.
 */
#include "minecraft/game_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pellux::minecraft {
namespace {

using Args = std::vector<std::string>;

TEST(MaskLaunchTokens, MasksOnlyTheValuesAfterTheTokenFlags) {
  struct Case {
    Args in;
    Args out;
  };
  const Case cases[] = {
      {{"--username", "Steve", "--accessToken", "abc", "--clientToken", "def", "--uuid", "u1"},
       {"--username", "Steve", "--accessToken", "????????", "--clientToken", "????????", "--uuid", "u1"}},
      // Case-sensitive flags.
      {{"--accesstoken", "abc", "--ClientToken", "def"}, {"--accesstoken", "abc", "--ClientToken", "def"}},
      // A flag as the last argument masks nothing.
      {{"-Xmx2G", "--accessToken"}, {"-Xmx2G", "--accessToken"}},
      // The masked value is not examined: a flag as the value does not mask the next one.
      {{"--accessToken", "--clientToken", "keep"}, {"--accessToken", "????????", "keep"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_launch_tokens(c.in), c.out);
}

TEST(ReplaceArchPlaceholder, ReplacesEveryOccurrence) {
  const std::pair<std::string, std::string> cases[] = {
      {"natives-windows-${arch}", "natives-windows-64"},
      {"natives-linux", "natives-linux"},
      {"${arch}-${arch}", "64-64"},
      {"${arch${arch}}", "${arch64}"},
      {"$arch {arch}", "$arch {arch}"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(replace_arch_placeholder(in), out) << in;
  }
}

TEST(ReplaceChar, ReplacesEveryOccurrenceOfTheCharacter) {
  EXPECT_EQ(replace_char("a&b&c", '&', "%26"), "a%26b%26c");
  EXPECT_EQ(replace_char("#top#", '#', "%23"), "%23top%23");
  EXPECT_EQ(replace_char("sans", '&', "%26"), "sans");
  // The bytes of the accented letters pass through unchanged; only the ampersand is replaced.
  EXPECT_EQ(replace_char("é&é", '&', "%26"), "é%26é");
}

}  // namespace
}  // namespace pellux::minecraft
