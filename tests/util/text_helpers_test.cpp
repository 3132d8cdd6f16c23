#include "util/text_helpers.hpp"

#include <gtest/gtest.h>

namespace pellux::util {
namespace {

TEST(OptionDebug, WritesNoneOrAnEscapedSome) {
  EXPECT_EQ(option_debug(std::nullopt), "None");
  const std::pair<std::string, std::string> cases[] = {
      {"-Xmx2G", R"(Some("-Xmx2G"))"},
      {"", R"(Some(""))"},
      {"a\"b\\c", R"(Some("a\"b\\c"))"},
      {"l1\nl2\r\t", R"(Some("l1\nl2\r\t"))"},
      {std::string("x\0y", 3), R"(Some("x\0y"))"},
      {"\x01\x1b\x7f", R"(Some("\u{1}\u{1b}\u{7f}"))"},
      {"é'/", R"(Some("é'/"))"},
      {"bad\xff", "Some(\"bad\xEF\xBF\xBD\")"},
      {"nel\xC2\x85", R"(Some("nel\u{85}"))"},
      // Separators other than the plain space, format and private-use characters, and
      // combining marks don't show as themselves: written as their code point.
      {"a\xC2\xA0" "b\xE3\x80\x80", R"(Some("a\u{a0}b\u{3000}"))"},
      {"soft\xC2\xADhy\xE2\x80\x8Bzw\xE2\x80\xA8ls", R"(Some("soft\u{ad}hy\u{200b}zw\u{2028}ls"))"},
      {"e\xCC\x81 \xEE\x80\x80", R"(Some("e\u{301} \u{e000}"))"},
      // Printable non-ASCII stays as its UTF-8 bytes.
      {"\xF0\x9F\x98\x80 \xE6\x97\xA5", "Some(\"\xF0\x9F\x98\x80 \xE6\x97\xA5\")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(option_debug(in), out);
}

}  // namespace
}  // namespace pellux::util
