// minisign public keys and signatures, and the signature text an update offer carries. The first
// byte picks the reader. Properties: a key that reads is the Base64 of "Ed", its id and its key,
// written back the same; a signature that reads names its algorithm and never verifies a content
// under a key other than its own; the offer's text reads the same whichever of its two forms
// carried it.
#include "fuzz_support.hpp"
#include "updater/minisign.hpp"
#include "util/base64.hpp"

namespace {

using namespace pellux;

std::string bytes_of(const auto& array) { return {reinterpret_cast<const char*>(array.data()), array.size()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto key = updater::parse_public_key(text)) {
        require(util::base64_encode("Ed" + bytes_of(key->key_id) + bytes_of(key->key)) == text, "key writes back");
      }
      break;
    case 1:
      if (auto signature = updater::parse_signature(text)) {
        const std::string algorithm = bytes_of(signature->algorithm);
        require(algorithm == "ED" || algorithm == "Ed", "a known algorithm");
        updater::PublicKey key;
        key.key_id = signature->key_id;
        key.key_id[0] ^= 1;
        updater::Prehash content;
        content.update("content");
        auto status = updater::verify_signature(key, *signature, content);
        require(!status.ok(), "another key id never verifies");
      }
      break;
    default:
      if (auto from_offer = updater::signature_text_from_offer(text)) {
        if (from_offer->starts_with("untrusted comment:") && util::is_valid_utf8(*from_offer)) {
          auto again = updater::signature_text_from_offer(util::base64_encode(*from_offer));
          require(again.ok() && *again == *from_offer, "the Base64 form reads as the text form");
        }
      }
      break;
  }
  return 0;
}
