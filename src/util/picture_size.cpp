/*
 * Reads the size a PNG, JPEG or WebP header announces from fixed byte offsets, without decoding,
 * then compares it with the bounds. picture_size chooses the format from the leading bytes and
 * hands the whole buffer to that format's reader. Each reader checks the length before it reads,
 * so a cut header gives nullopt. The oversize checks answer true only when a size was read and it
 * exceeds the bounds.
 */
#include "util/picture_size.hpp"

#include <cstddef>

#include "util/base64.hpp"

namespace pellux::util {
namespace {

std::uint32_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// Example: bytes 00 00 01 00 with count 4 give 256.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | byte_at(bytes, at + i);
  return value;
}

// Example: bytes 00 01 with count 2 give 256, the last byte being the highest.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i) value = (value << 8) | byte_at(bytes, at + i - 1);
  return value;
}

std::optional<PictureSize> nonzero(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return PictureSize{width, height};
}

// The first chunk must be IHDR.
std::optional<PictureSize> png_size(std::string_view bytes) {
  // 8-byte signature, chunk length, then type at 12, width at 16 and height at 20: 24 bytes in
  // all.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return nonzero(big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
}

// Start-of-frame markers: C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool start_of_frame(std::uint32_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Segments from the start marker up to the first frame header.
std::optional<PictureSize> jpeg_size(std::string_view bytes) {
  // Starts after the FF D8 start-of-image marker.
  std::size_t at = 2;
  while (at < bytes.size()) {
    if (byte_at(bytes, at) != 0xff) return std::nullopt;
    while (at < bytes.size() && byte_at(bytes, at) == 0xff) ++at;
    if (at >= bytes.size()) return std::nullopt;
    std::uint32_t marker = byte_at(bytes, at++);
    // 0x01 and the restart markers D0 to D7 have no length field.
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    // Start or end of image, start of scan or 0x00 before any frame header end the search.
    if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || marker == 0x00) return std::nullopt;
    if (at + 2 > bytes.size()) return std::nullopt;
    std::size_t length = big_endian(bytes, at, 2);
    // The length counts its own two bytes, so `at += length` lands on the next marker.
    if (length < 2) return std::nullopt;
    if (start_of_frame(marker)) {
      // Length, precision, then height and width.
      if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
      // `at` is on the length; precision is at +2, height at +3 and width at +5.
      return nonzero(big_endian(bytes, at + 5, 2), big_endian(bytes, at + 3, 2));
    }
    at += length;
  }
  return std::nullopt;
}

// The first chunk after the RIFF header says the kind of WebP.
std::optional<PictureSize> webp_size(std::string_view bytes) {
  if (bytes.size() < 25) return std::nullopt;
  std::string_view chunk = bytes.substr(12, 4);
  if (chunk == "VP8L") {
    // 0x2f is the byte every VP8L stream begins with.
    if (byte_at(bytes, 20) != 0x2f) return std::nullopt;
    std::uint32_t bits = little_endian(bytes, 21, 4);
    // Two 14-bit fields hold width and height minus one, so neither can be zero: 0x3fff gives
    // 16384.
    return PictureSize{(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
  }
  // VP8 reads up to offset 29.
  if (bytes.size() < 30) return std::nullopt;
  if (chunk == "VP8 ") {
    if (byte_at(bytes, 23) != 0x9d || byte_at(bytes, 24) != 0x01 || byte_at(bytes, 25) != 0x2a) return std::nullopt;
    // Only the low 14 bits are the size; the top two are a scale.
    return nonzero(little_endian(bytes, 26, 2) & 0x3fff, little_endian(bytes, 28, 2) & 0x3fff);
  }
  // 24-bit sides minus one, at most 16777216 each, never zero.
  if (chunk == "VP8X") return PictureSize{little_endian(bytes, 24, 3) + 1, little_endian(bytes, 27, 3) + 1};
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> picture_size(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png_size(bytes);
  if (bytes.size() >= 3 && bytes.starts_with("\xff\xd8\xff")) return jpeg_size(bytes);
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return webp_size(bytes);
  return std::nullopt;
}

bool within_picture_bounds(PictureSize size) {
  // The product is taken in 64 bits, since sides up to 2^24 would overflow 32. Example: 8192 x
  // 8192 passes the side test but is 67108864 pixels, over 16777216.
  return size.width <= kMaxPictureSide && size.height <= kMaxPictureSide &&
         std::uint64_t{size.width} * size.height <= kMaxPicturePixels;
}

bool announces_oversized_picture(std::string_view bytes) {
  auto size = picture_size(bytes);
  return size && !within_picture_bounds(*size);
}

bool data_url_announces_oversized_picture(std::string_view data_url) {
  std::size_t comma = data_url.find(',');
  // Without a comma, the whole text is decoded.
  auto bytes = base64_decode(comma == std::string_view::npos ? data_url : data_url.substr(comma + 1));
  return bytes && announces_oversized_picture(*bytes);
}

}  // namespace pellux::util
