// The size a picture's header announces, read before anything decodes it, and the bounds on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/picture_heads.hpp"
#include "util/base64.hpp"
#include "util/picture_size.hpp"

using pellux::util::announces_oversized_picture;
using pellux::util::data_url_announces_oversized_picture;
using pellux::util::picture_size;
using pellux::util::PictureSize;
using pellux::util::within_picture_bounds;

namespace {

// Writes the low `bytes` bytes of value, most significant first; big_endian(13, 4) gives 00 00 00
// 0D.
std::string big_endian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Writes the same bytes least significant first; little_endian(0x1234, 2) gives 34 12.
std::string little_endian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Signature and IHDR chunk (its CRC left zero: only the header is read), then a little image data.
std::string png(std::uint32_t width, std::uint32_t height) {
  // The signature fills bytes 0-7, the length 8-11, the chunk type 12-15, the width 16-19 and the
  // height 20-23. A cut at 23 bytes therefore ends inside the height, and replacing bytes 12-15
  // changes the first chunk's type.
  return std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13, 4) + "IHDR" + big_endian(width, 4) + big_endian(height, 4) +
         std::string("\x08\x06\0\0\0", 5) + big_endian(0, 4) + big_endian(2, 4) + "IDAT" + std::string("\x78\x9c", 2);
}

// frame is passed through as the frame marker byte: \xc0 by default, and \xc2 in the case called
// progressive.
std::string jpeg(std::uint16_t width, std::uint16_t height, char frame = '\xc0') {
  return pellux::testing::jpeg_head(width, height, frame);
}

// An odd body is padded with one zero byte. The RIFF size is 12 plus the padded body, while the
// chunk length records the unpadded size. For example, a 5-byte body gives padded size 6 and RIFF
// size 18.
std::string riff(const std::string& chunk, const std::string& body) {
  std::string padded = body + std::string(body.size() % 2, '\0');
  return "RIFF" + little_endian(static_cast<std::uint32_t>(12 + padded.size()), 4) + "WEBP" + chunk +
         little_endian(static_cast<std::uint32_t>(body.size()), 4) + padded;
}

std::string webp_lossy(std::uint16_t width, std::uint16_t height) {
  return riff("VP8 ", std::string("\x10\x02\x00\x9d\x01\x2a", 6) + little_endian(width, 2) + little_endian(height, 2) +
                          std::string(8, '\0'));
}

std::string webp_lossless(std::uint32_t width, std::uint32_t height) {
  // width − 1 fills the low 14 bits and height − 1 the next 14, so 16384 by 16384 stores 16383 in
  // each field, the largest value a side can hold.
  return riff("VP8L", "\x2f" + little_endian((width - 1) | ((height - 1) << 14), 4) + std::string(8, '\0'));
}

std::string webp_extended(std::uint32_t width, std::uint32_t height) {
  // Each side minus one takes 3 bytes, so 1u << 24 stores 0xFFFFFF, the largest value that fits.
  return riff("VP8X", std::string(4, '\0') + little_endian(width - 1, 3) + little_endian(height - 1, 3));
}

}  // namespace

TEST(PictureSize, ReadsTheHeaderOfEachFormatWholeCutOrLying) {
  const struct {
    const char* what;
    std::string bytes;
    std::optional<PictureSize> size;
  } cases[] = {
      {"PNG", png(640, 480), PictureSize{640, 480}},
      {"PNG announcing 16385 a side over 40 bytes", png(16385, 16385), PictureSize{16385, 16385}},
      {"PNG cut inside its header", png(640, 480).substr(0, 23), std::nullopt},
      {"PNG whose first chunk is no header", [] { std::string b = png(64, 64); b.replace(12, 4, "IDAT"); return b; }(),
       std::nullopt},
      {"PNG of zero width", png(0, 10), std::nullopt},
      {"JPEG", jpeg(1920, 1080), PictureSize{1920, 1080}},
      {"progressive JPEG", jpeg(1920, 1080, '\xc2'), PictureSize{1920, 1080}},
      {"JPEG announcing 60000 x 60000", jpeg(60000, 60000), PictureSize{60000, 60000}},
      {"JPEG cut before its frame header", jpeg(1920, 1080).substr(0, 90), std::nullopt},
      {"JPEG cut inside its frame header", jpeg(1920, 1080).substr(0, 95), std::nullopt},
      {"JPEG whose scan comes before any frame", std::string("\xff\xd8\xff\xda\x00\x08", 6) + std::string(6, '\0'),
       std::nullopt},
      {"lossy WebP", webp_lossy(1000, 700), PictureSize{1000, 700}},
      {"lossless WebP", webp_lossless(16384, 16384), PictureSize{16384, 16384}},
      {"extended WebP", webp_extended(5120, 2880), PictureSize{5120, 2880}},
      {"extended WebP announcing 16777216 a side", webp_extended(1u << 24, 1u << 24), PictureSize{1u << 24, 1u << 24}},
      {"WebP cut inside its header", webp_extended(5120, 2880).substr(0, 26), std::nullopt},
      {"GIF", "GIF89a\x10\x00\x10\x00", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  // Sizes far past any bound, such as 16385 or 60000 a side, are still returned, since judging
  // them is left to within_picture_bounds. Cut or malformed headers, zero width, GIF and empty
  // input give nullopt.
  for (const auto& c : cases) {
    auto size = picture_size(c.bytes);
    // Comparing has_value first stops the loop before dereferencing a size that one side lacks.
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.what;
    if (!size) continue;
    EXPECT_EQ(size->width, c.size->width) << c.what;
    EXPECT_EQ(size->height, c.size->height) << c.what;
  }
}

TEST(PictureSize, BoundsHoldEachSideAndTheWhole) {
  const struct {
    PictureSize size;
    bool within;
  } cases[] = {
      {{5120, 2880}, true},   {{8192, 2048}, true},   {{4096, 4096}, true},  {{1, 8192}, true},
      {{8193, 1}, false},     {{1, 8193}, false},     {{4097, 4096}, false}, {{8000, 8000}, false},
      {{16385, 16385}, false}, {{0xffffffff, 0xffffffff}, false},
  };
  // Each side may reach 8192 and the area 4096 × 4096 = 16777216. 8192 × 2048 equals that area and
  // passes, 4097 × 4096 exceeds it, 8193 fails on one side alone, and the largest 32-bit sides
  // still fail.
  for (const auto& c : cases) {
    EXPECT_EQ(within_picture_bounds(c.size), c.within) << c.size.width << "x" << c.size.height;
  }
}

// Only a readable header past the bounds counts as oversized. A PNG cut at 20 bytes, before its
// height, and text that is no picture both give false.
TEST(PictureSize, OnlyAReadableHeaderPastTheBoundsIsOversized) {
  EXPECT_TRUE(announces_oversized_picture(png(16385, 16385)));
  EXPECT_TRUE(announces_oversized_picture(jpeg(9000, 100)));
  EXPECT_TRUE(announces_oversized_picture(webp_extended(20000, 20000)));
  EXPECT_FALSE(announces_oversized_picture(png(1920, 1080)));
  EXPECT_FALSE(announces_oversized_picture(png(16385, 16385).substr(0, 20)));
  EXPECT_FALSE(announces_oversized_picture("bonjour"));
  // The data URL variant gives the same answer for the base64 of the same bytes, and false when
  // the payload cannot be base64.
  EXPECT_TRUE(data_url_announces_oversized_picture("data:image/png;base64," + pellux::util::base64_encode(png(16385, 16385))));
  EXPECT_FALSE(data_url_announces_oversized_picture("data:image/png;base64," + pellux::util::base64_encode(png(64, 64))));
  EXPECT_FALSE(data_url_announces_oversized_picture("data:image/png;base64,@@"));
}
