// The size a picture's header announces. The input is the picture's bytes. Properties: a size read
// is never zero; it depends on the header alone, so bytes appended after a header that reads
// (the input again, then a JPEG frame header announcing the largest size) change nothing; the
// bounds' verdict agrees with the size; a data URL of the bytes is judged as the bytes are.
#include <string>

#include "fuzz_support.hpp"
#include "util/base64.hpp"
#include "util/picture_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::string_view bytes = fuzz::text_of(data, size);
  static constexpr std::string_view kLargestFrame("\xff\xc0\x00\x11\x08\xff\xff\xff\xff", 9);
  const auto read = util::picture_size(bytes);
  if (read) {
    require(read->width > 0 && read->height > 0, "no zero side");
    const auto longer = util::picture_size(std::string(bytes) + std::string(bytes) + std::string(kLargestFrame));
    require(longer && longer->width == read->width && longer->height == read->height,
            "the header alone says the size");
  }
  const bool oversized = util::announces_oversized_picture(bytes);
  require(oversized == (read && !util::within_picture_bounds(*read)), "the verdict follows the size");
  const std::string url = "data:image/png;base64," + util::base64_encode(bytes);
  require(util::data_url_announces_oversized_picture(url) == oversized, "a data URL is judged by its bytes");
  return 0;
}
