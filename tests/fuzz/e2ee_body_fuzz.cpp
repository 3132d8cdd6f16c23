// The encrypted message body reader, under a fixed conversation key. The input is a body as the
// service would hand it. Properties: a body that opens is valid UTF-8; sealing a text then
// opening it gives the text back; a sealed body opened under another key never opens.
#include "fuzz_support.hpp"
#include "social/e2ee.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  static const social::ConversationKey key = [] {
    social::ConversationKey k;
    for (std::size_t i = 0; i < k.size(); ++i) k.data()[i] = static_cast<unsigned char>(i * 7 + 1);
    return k;
  }();
  static const social::ConversationKey other_key;
  const std::string_view body = fuzz::text_of(data, size);
  if (auto opened = social::open_text_body(key, body)) fuzz::require_utf8(*opened, "an opened body is valid UTF-8");
  // The body's bytes as a message typed by the player.
  if (util::is_valid_utf8(body)) {
    auto sealed = social::seal_text_body(key, body);
    require(sealed.ok() && sealed->starts_with(social::kEncryptedMarker), "a valid text seals");
    auto opened = social::open_text_body(key, *sealed);
    require(opened.ok() && *opened == body, "seal then open");
    require(!social::open_text_body(other_key, *sealed).ok(), "another key never opens it");
  }
  return 0;
}
