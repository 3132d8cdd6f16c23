#pragma once
// The first bytes of a PNG announcing any size: signature and header chunk (its CRC left zero),
// then the start of image data; and a JPEG announcing any size. Enough for every check that reads
// the size before decoding.
#include <cstdint>
#include <string>

#include "util/base64.hpp"

namespace pellux::testing {

inline std::string png_head(std::uint32_t width, std::uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  }
  return out + std::string("\x08\x06\0\0\0\0\0\0\0\0\0\0\x02IDAT\x78\x9c", 19);
}

inline std::string png_head_data_url(std::uint32_t width, std::uint32_t height) {
  return "data:image/png;base64," + util::base64_encode(png_head(width, height));
}

// Start, an APP0 and a quantisation table before the frame header (`frame`: its marker), as
// cameras write them, then an empty scan and the end.
inline std::string jpeg_head(std::uint16_t width, std::uint16_t height, char frame = '\xc0') {
  const auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
  std::string out("\xff\xd8", 2);
  out += std::string("\xff\xe0", 2) + u16(16) + "JFIF" + std::string(10, '\0');
  out += std::string("\xff\xdb", 2) + u16(67) + std::string(65, '\x01');
  out += std::string("\xff", 1) + frame + u16(17) + '\x08' + u16(height) + u16(width) + std::string(12, '\x01');
  return out + std::string("\xff\xda", 2) + u16(8) + std::string(6, '\0') + std::string("\xff\xd9", 2);
}

inline std::string jpeg_head_data_url(std::uint16_t width, std::uint16_t height) {
  return "data:image/jpeg;base64," + util::base64_encode(jpeg_head(width, height));
}

}  // namespace pellux::testing
