#pragma once
// The first bytes of a PNG announcing any size: signature and header chunk (its CRC left zero),
// then the start of image data. Enough for every check that reads the size before decoding.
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

}  // namespace pellux::testing
