#pragma once
// minisign public keys and signatures, verified with libsodium (Ed25519 over the BLAKE2b-512 hash
// of the file; the global signature covers the signature and its trusted comment). Legacy
// signatures of the file itself are refused.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::updater {

// The one text of every failed verification, whatever its cause.
inline constexpr std::string_view kSignatureRefusedText =
    "SECURITE: la signature de la mise à jour est invalide. Installation annulée.";

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 2> algorithm{};  // "ED" (prehashed) or "Ed" (legacy)
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Base64 of "Ed", the key id and the Ed25519 key (42 bytes).
Result<PublicKey> parse_public_key(std::string_view base64);

// The four lines of a .minisig (CRLF endings accepted). Unknown algorithms are refused here;
// a legacy one reads, to be refused by the verification.
Result<Signature> parse_signature(std::string_view text);

// The signature text an offer carries: minisign text as it stands when its trimmed form begins
// with "untrusted comment:", else strict Base64 of UTF-8 minisign text (trimmed once decoded).
Result<std::string> signature_text_from_offer(std::string_view signature);

// The BLAKE2b-512 prehash of the signed content, fed piece by piece as the content arrives.
class Prehash {
 public:
  Prehash();
  ~Prehash();
  Prehash(const Prehash&) = delete;
  Prehash& operator=(const Prehash&) = delete;

  void update(std::string_view piece);
  // Ends the hash; the object is then spent.
  std::array<std::uint8_t, 64> final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Verifies under `key` the content whose prehash is `content`. Fails with `kSignatureRefusedText`
// for any mismatch (legacy algorithm, other key id, a bad signature or global signature).
Status verify_signature(const PublicKey& key, const Signature& signature, Prehash& content);

}  // namespace pellux::updater
