/*
 * Seals and opens text messages between two players with a key only they can derive. Each encrypt
 * or decrypt call loads the own secret key, fetches the friend's public key from the service and
 * checks it against a locally pinned copy, then derives the conversation key with X25519 and
 * HKDF-SHA-256. Sealing draws a nonce, encrypts with XChaCha20-Poly1305 and puts the marker before
 * the Base64 result; opening reverses these steps and requires valid UTF-8. The nonce override and
 * the pin check are shared by the whole process, each guarded by its own mutex.
 */
#include "social/e2ee.hpp"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "social/client.hpp"
#include "social/credentials.hpp"
#include "social/log.hpp"
#include "social/test_seams.hpp"
#include "util/base64.hpp"
#include "util/unicode.hpp"

namespace pellux::social {
namespace {

using Nonce = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// A nonce and at least one more byte; shorter bodies are refused before any key work.
constexpr std::size_t kMinSealedBytes = Nonce{}.size() + 1;

std::mutex nonce_mutex;
// Empty except while the testing seam has set it; draw_nonce then returns this same nonce on every
// call.
std::optional<Nonce> fixed_nonce;

// The lock covers only the override check, so random draws from several threads never wait on each
// other.
Nonce draw_nonce() {
  {
    std::lock_guard<std::mutex> lock(nonce_mutex);
    if (fixed_nonce) return *fixed_nonce;
  }
  Nonce nonce;
  randombytes_buf(nonce.data(), nonce.size());
  return nonce;
}

Error invalid(std::string_view text) { return Error{std::string(text), ErrorKind::Invalid}; }

// A low-order point gives zero with every clamped scalar, so any fixed scalar finds it.
bool is_low_order(const PublicKey& key) {
  static constexpr PublicKey probe = {9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  PublicKey out{};
  // libsodium returns nonzero when the product is all zero, so a nonzero return here marks the key
  // as low order.
  return crypto_scalarmult(out.data(), probe.data(), key.data()) != 0;
}

// label | smaller uuid | larger uuid, compared as unsigned bytes.
std::string conversation_info(std::string_view own_uuid, std::string_view friend_uuid) {
  std::string_view low = own_uuid, high = friend_uuid;
  // Both sides build the same text: own "b" with friend "a", or own "a" with friend "b", each give
  // "pellux-social-e2ee-v1|a|b".
  if (low.compare(high) > 0) std::swap(low, high);
  std::string info(kConversationLabel);
  info += '|';
  info += low;
  info += '|';
  info += high;
  return info;
}

bool hkdf_sha256(const SecretBytes<32>& input, std::string_view info, ConversationKey& out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context keeps its own reference to the fetched method, so freeing the method here leaves
  // the context usable.
  EVP_KDF_free(kdf);
  if (!ctx) return false;
  char digest[] = "SHA256";
  // No salt parameter is passed, so HKDF runs without a salt; the digest name has length 0 so
  // OpenSSL measures the string itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(input.data()), input.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // Freeing the context clears its copy of the key.
  bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) > 0;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

// Nonce, ciphertext and tag of a marked body: strict Base64 of at least kMinSealedBytes.
Result<std::string> decode_sealed(std::string_view body) {
  // A body without the marker is refused with the same text as a malformed one, and no decoding is
  // tried.
  if (!body.starts_with(kEncryptedMarker)) return invalid(kBodyInvalidText);
  auto sealed = util::base64_decode(body.substr(kEncryptedMarker.size()));
  if (!sealed || sealed->size() < kMinSealedBytes) return invalid(kBodyInvalidText);
  return std::move(*sealed);
}

Result<std::string> open_sealed(const ConversationKey& key, std::string_view sealed) {
  ensure_sodium();
  const std::size_t nonce_size = Nonce{}.size();
  // A 30-byte body passes decode_sealed but fails here, because it is shorter than 24 nonce bytes
  // plus a 16-byte tag.
  if (sealed.size() < nonce_size + kTagBytes) return invalid(kDecryptionFailedText);
  std::string_view cipher = sealed.substr(nonce_size);
  std::string plain(cipher.size() - kTagBytes, '\0');
  unsigned long long length = 0;
  // The first 24 bytes of `sealed` serve as the nonce, and no associated data is used, which
  // matches how seal_text_body writes them.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
          reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), nullptr, 0,
          reinterpret_cast<const unsigned char*>(sealed.data()), key.data()) != 0) {
    return invalid(kDecryptionFailedText);
  }
  // On success `length` is the ciphertext length minus the tag, so the buffer already fits and the
  // resize only confirms it.
  plain.resize(length);
  if (!util::is_valid_utf8(plain)) return invalid(kPlaintextInvalidText);
  return plain;
}

// Own key, friend key, conversation key: the first failure ends with its text.
Result<ConversationKey> conversation_key_for(std::string_view own_uuid, std::string_view friend_uuid) {
  // Loading the own key may create and store one when the store has none, so even a first
  // decryption can write an entry.
  PELLUX_TRY(SecretKey secret, load_local_e2ee_key(own_uuid));
  PELLUX_TRY(PublicKey friend_key, social_get_friend_public_key(own_uuid, friend_uuid));
  return derive_conversation_key(own_uuid, friend_uuid, secret, friend_key);
}

}  // namespace

namespace testing {
// Passing nullopt restores random nonces; the same mutex as draw_nonce keeps a reader from seeing
// a half-written array.
void set_fixed_nonce(std::optional<std::array<unsigned char, 24>> nonce) {
  std::lock_guard<std::mutex> lock(nonce_mutex);
  fixed_nonce = nonce;
}
}  // namespace testing

Result<PublicKey> social_get_friend_public_key(std::string_view own_uuid, std::string_view friend_uuid) {
  // Runs before is_low_order, which calls into libsodium.
  ensure_sodium();
  PELLUX_TRY(nlohmann::json data, social_api_request(own_uuid, "e2ee_key_get", {{"targetUuid", friend_uuid}}));
  const nlohmann::json* text = nullptr;
  if (data.is_object()) {
    auto it = data.find("publicKey");
    if (it != data.end() && it->is_string()) text = &*it;
  }
  // A reply that is not an object, or has no text publicKey, fails as NotFound: the friend has not
  // published a key.
  if (!text) return fail(ErrorKind::NotFound, std::string(kFriendKeyMissingText));
  const std::string& received = text->get_ref<const std::string&>();

  PublicKey key{};
  auto length = util::base64_decode(received, key);
  // The decoded length must be exactly 32, so longer Base64 text is refused here even when it
  // fills the array.
  if (!length || *length != key.size() || is_low_order(key)) return invalid(kFriendKeyInvalidText);

  // Two overlapping first fetches must not both pin, each with its own key.
  static std::mutex pin_mutex;
  // The lock makes read-then-write one step within this process; it does not extend to other
  // processes sharing the store.
  std::lock_guard<std::mutex> guard(pin_mutex);
  CredentialEntry entry = e2ee_peer_key_entry(own_uuid, friend_uuid);
  auto pinned = read_entry(entry);
  if (pinned) {
    // The pin is compared as the received text, not as the decoded bytes, so a friend who
    // re-published a key is refused until the pin is removed.
    if (*pinned != received) return invalid(kFriendKeyChangedText);
    return key;
  }
  // Only a definite "no pin" pins: any other failure would replace the stored one.
  if (pinned.kind() != ErrorKind::NotFound) return std::move(pinned).take_error();
  // A failed pin write returns the store's error, and the key is not handed out.
  PELLUX_CHECK(credential_store_err_text(write_entry(entry, received)));
  return key;
}

Result<ConversationKey> derive_conversation_key(std::string_view own_uuid, std::string_view friend_uuid,
                                                const SecretKey& own_secret, const PublicKey& friend_key) {
  ensure_sodium();
  // The shared secret is SecretBytes, so it is wiped when this function returns.
  SecretBytes<crypto_scalarmult_BYTES> shared;
  if (crypto_scalarmult(shared.data(), own_secret.data(), friend_key.data()) != 0) {
    return invalid(kFriendKeyInvalidText);
  }
  ConversationKey key;
  if (!hkdf_sha256(shared, conversation_info(own_uuid, friend_uuid), key)) {
    // Built through fail without a kind, unlike the Invalid results above.
    return fail(std::string(kDerivationFailedText));
  }
  return key;
}

Result<std::string> seal_text_body(const ConversationKey& key, std::string_view text) {
  ensure_sodium();
  Nonce nonce = draw_nonce();
  // Sized for nonce, text and tag: "hi" needs 24 + 2 + 16 = 42 bytes, which become 56 Base64
  // characters after the marker.
  std::string sealed(nonce.size() + text.size() + kTagBytes, '\0');
  std::memcpy(sealed.data(), nonce.data(), nonce.size());
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          reinterpret_cast<unsigned char*>(sealed.data() + nonce.size()), &length,
          reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0, nullptr, nonce.data(),
          key.data()) != 0) {
    return fail(std::string(kEncryptionFailedText));
  }
  // `length` is the text length plus the 16-byte tag, so this keeps exactly the nonce, ciphertext
  // and tag.
  sealed.resize(nonce.size() + length);
  return std::string(kEncryptedMarker) + util::base64_encode(sealed);
}

// Takes an already derived key, so no store read or service request happens here.
Result<std::string> open_text_body(const ConversationKey& key, std::string_view body) {
  PELLUX_TRY(std::string sealed, decode_sealed(body));
  return open_sealed(key, sealed);
}

Result<std::string> encrypt_text_body(std::string_view own_uuid, std::string_view friend_uuid,
                                      std::string_view text) {
  PELLUX_TRY(ConversationKey key, conversation_key_for(own_uuid, friend_uuid));
  return seal_text_body(key, text);
}

Result<std::string> decrypt_text_body(std::string_view own_uuid, std::string_view friend_uuid,
                                      std::string_view body) {
  // Decoding first means a malformed body never triggers a key creation, a key fetch or a pin.
  PELLUX_TRY(std::string sealed, decode_sealed(body));
  PELLUX_TRY(ConversationKey key, conversation_key_for(own_uuid, friend_uuid));
  return open_sealed(key, sealed);
}

}  // namespace pellux::social
