#include "social/e2ee_keys.hpp"

#include <array>
#include <cstdlib>
#include <mutex>

#include "social/credentials.hpp"
#include "social/log.hpp"
#include "util/base64.hpp"

namespace pellux::social {

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  // Without the random source nothing here is safe to go on with.
  if (!ready) std::abort();
}

Result<SecretKey> load_local_e2ee_key(std::string_view uuid) {
  ensure_sodium();
  // Two first uses for one uuid must not both create (and publish) a key.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);

  CredentialEntry entry = e2ee_self_key_entry(uuid);
  auto stored = read_entry(entry);
  if (stored) {
    SecretKey key;
    auto length = util::base64_decode(*stored, key.span());
    wipe(*stored);
    if (!length || *length != SecretKey::size()) return fail(ErrorKind::Invalid, std::string(kLocalKeyInvalidText));
    return key;
  }
  // Only a definite "no entry" creates a key: any other failure would replace the one stored.
  if (stored.kind() != ErrorKind::NotFound) return std::move(stored).take_error();

  SecretKey key;
  randombytes_buf(key.data(), key.size());
  std::string text = util::base64_encode(key.view());
  Status written = write_entry(entry, text);
  wipe(text);
  PELLUX_CHECK(credential_store_err_text(std::move(written)));
  return key;
}

Result<std::string> e2ee_public_key_base64(const SecretKey& secret) {
  ensure_sodium();
  std::array<unsigned char, crypto_scalarmult_BYTES> public_key{};
  if (crypto_scalarmult_base(public_key.data(), secret.data()) != 0) {
    return fail(ErrorKind::Invalid, std::string(kLocalKeyInvalidText));
  }
  return util::base64_encode({reinterpret_cast<const char*>(public_key.data()), public_key.size()});
}

}  // namespace pellux::social
