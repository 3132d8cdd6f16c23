// Base64, strict and canonical, and its URL-safe form. Properties: encoding then decoding gives
// the bytes back; a text that decodes is the encoding of what it decodes to (one spelling per
// value); the decoder into a buffer agrees with the one into a string.
#include <vector>

#include "fuzz_support.hpp"
#include "util/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::string_view text = fuzz::text_of(data, size);
  const std::string encoded = util::base64_encode(text);
  auto back = util::base64_decode(encoded);
  require(back.ok() && *back == text, "encode then decode");
  const std::string url_safe = util::base64url_encode_nopad(text);
  require(url_safe.find_first_of("+/=") == std::string::npos, "URL-safe form uses its own alphabet");

  auto decoded = util::base64_decode(text);
  if (decoded) require(util::base64_encode(*decoded) == text, "one spelling per value");
  std::vector<unsigned char> buffer(size);
  auto into = util::base64_decode(text, buffer);
  require(into.ok() == decoded.ok(), "both decoders agree on what reads");
  if (into) {
    require(std::string_view(reinterpret_cast<const char*>(buffer.data()), *into) == *decoded, "same bytes");
  }
  return 0;
}
