/*
 * Draws bytes from OpenSSL's RAND_bytes and shapes them into hex text, version 4 UUIDs and
 * unpadded URL-safe Base64 tokens. Each of these is built on random_bytes, and hex text goes
 * through libsodium's encoder in hex_of.
 */
#include "util/random.hpp"

#include <openssl/rand.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace pellux::util {
namespace {

std::string hex_of(const std::vector<unsigned char>& bytes) {
  // Leaves room for two digits per byte plus the NUL that sodium_bin2hex writes; that NUL is
  // popped right after.
  std::string out(2 * bytes.size() + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

}  // namespace

std::vector<unsigned char> random_bytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  // A count of 0 skips the call and returns an empty vector.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    std::fputs("[Pellux] source aléatoire du système indisponible\n", stderr);
    std::abort();
  }
  return out;
}

std::string random_hex(std::size_t count) { return hex_of(random_bytes(count)); }

std::string random_uuid_v4() {
  auto b = random_bytes(16);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out = hex_of(b);
  // Inserting from the highest offset down keeps the lower offsets valid, so the 32 digits become
  // 8-4-4-4-12.
  for (std::size_t at : {20, 16, 12, 8}) out.insert(at, 1, '-');
  return out;
}

std::string random_urlsafe_token(std::size_t byte_count) {
  auto bytes = random_bytes(byte_count);
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

}  // namespace pellux::util
