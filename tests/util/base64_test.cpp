// Standard Base64: encoding, the strict canonical decoder and data URLs.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "util/base64.hpp"

using pellux::util::base64_decode;
using pellux::util::base64_encode;
using pellux::util::data_url;

namespace {

// Each case must encode to exactly its text and decode back to its bytes. The last case gives an
// explicit length so its zero byte stays in.
TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00\x3e", 4), "//4APg=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text) << c.text;
    auto back = base64_decode(c.text);
    ASSERT_TRUE(back.ok()) << c.text << ": " << back.error();
    EXPECT_EQ(*back, c.bytes) << c.text;
  }
}

TEST(Base64, EncodesLargeInputWithoutLineBreaks) {
  // 300000 bytes are 100000 groups of three. That makes exactly 400000 characters with no padding,
  // and no line breaks however long the text gets.
  std::string bytes(300000, '\x5a');
  std::string text = base64_encode(bytes);
  EXPECT_EQ(text.size(), 400000u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(*base64_decode(text), bytes);
}

// The decoder takes only canonical input: a length that is a multiple of four, the standard
// alphabet with no blanks, zero unused bits in the last symbol, and padding only at the end.
// Errors name the symbol's byte value and its offset.
TEST(Base64, RefusesNonCanonicalOrLooseInput) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"Zg", "Invalid input length."},                 // padding missing
      {"Zm8", "Invalid input length."},
      {"Zg=", "Invalid input length."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},  // line break
      {" Zm9v", "Invalid symbol 32, offset 0."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},   // URL-safe alphabet
      {"YY\xff\xff\xff\xffQR", "Invalid symbol 255, offset 2."},  // read as "YY////QR" by libsodium
      {"Zm9v\xafQ==", "Invalid symbol 175, offset 4."},
      {"Zh==", "Invalid last symbol 104, offset 1."}, // unused bits set
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zg==Zg==", "Invalid padding"},
      {"Z===", "Invalid padding"},
      {"====", "Invalid padding"},
  };
  for (const Case& c : cases) {
    auto r = base64_decode(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(Base64, DecodesIntoAFixedBuffer) {
  // Decoding into a span returns the count written. "Zm8=" fills two of the three bytes, while the
  // four bytes of "Zm9vYg==" do not fit.
  std::array<unsigned char, 3> out{};
  auto two = base64_decode("Zm8=", out);
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ(*two, 2u);
  EXPECT_EQ(out[0], 'f');
  EXPECT_EQ(out[1], 'o');
  EXPECT_EQ(base64_decode("Zm9vYg==", out).error(), "Decoded data longer than 3 bytes");
  // Malformed text must give the same error through the span form as through the string form.
  for (std::string_view bad : {"Zm9", "Zh==", "Zm9v\n", "Zm-_"}) {
    auto r = base64_decode(bad, out);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), base64_decode(bad).error()) << bad;
  }
}

TEST(Base64, DecodesIntoAnEmptyBuffer) {
  // An empty span has no storage: the decoder must not hand its null pointer to libsodium
  // (caught by scripts/sanitize).
  std::span<unsigned char> none;
  // Empty text into an empty span succeeds with zero bytes, while a single decoded byte already
  // overflows.
  auto empty = base64_decode("", none);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, 0u);
  EXPECT_EQ(base64_decode("YQ==", none).error(), "Decoded data longer than 0 bytes");
}

TEST(Base64, DataUrl) {
  // The Base64 follows a "data:<type>;base64," prefix, which stands alone when the bytes are
  // empty.
  EXPECT_EQ(data_url("image/png", "\x89PNG"), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(data_url("image/webp", ""), "data:image/webp;base64,");
}

}  // namespace
