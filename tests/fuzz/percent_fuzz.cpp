// Percent decoding (form bodies, queries, URL parts) and the form codec's escapes. Properties:
// escaping every byte then decoding gives the bytes back; a text without "%" (and without "+" in
// form mode) decodes to itself; decoding never makes the text longer.
#include "fuzz_support.hpp"
#include "net/percent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::string_view text = fuzz::text_of(data, size);
  for (bool plus : {false, true}) {
    const std::string decoded = net::percent_decode(text, plus);
    require(decoded.size() <= text.size(), "decoding never lengthens");
    if (text.find('%') == std::string_view::npos && (!plus || text.find('+') == std::string_view::npos)) {
      require(decoded == text, "nothing to decode stays as written");
    }
    std::string escaped;
    for (unsigned char byte : text) net::append_percent_escape(escaped, byte);
    require(net::percent_decode(escaped, plus) == text, "escape then decode");
  }
  for (unsigned char byte : text) {
    const int value = net::hex_digit(static_cast<char>(byte));
    require(value >= -1 && value < 16, "a hex digit is below 16");
  }
  return 0;
}
