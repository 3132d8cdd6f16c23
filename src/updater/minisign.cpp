/*
 * Reads minisign keys and signature files into fixed byte arrays and checks them with libsodium.
 * Each Base64 payload is cut at fixed offsets: two algorithm bytes, an eight-byte key id, then the
 * 32-byte key or the 64-byte signature. A caller feeds the file into a Prehash as it arrives,
 * parses the signature text (unwrapped first by signature_text_from_offer when an offer carries it
 * as Base64) and hands both to verify_signature. verify_signature spends the Prehash only once the
 * algorithm and key id match, and every mismatch returns the same refusal text.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "util/base64.hpp"
#include "updater/error_texts.hpp"
#include "util/unicode.hpp"

namespace pellux::updater {
namespace {

constexpr std::array<std::uint8_t, 2> kPrehashed{'E', 'D'};
constexpr std::array<std::uint8_t, 2> kLegacy{'E', 'd'};
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Copies exactly N bytes; each caller passes a view already checked to hold that many, such as
  // the 8-byte key id at offset 2 of a 42-byte key.
  std::memcpy(out.data(), bytes.data(), N);
}

Error bad_signature(std::string_view why) {
  return fail(ErrorKind::Invalid, "Signature Minisign invalide: " + std::string(why));
}

// Lines without their LF or CRLF ending.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A last line without an LF is kept and ends the loop, and a final LF leaves nothing behind,
    // so "a\r\nb\n" gives ["a", "b"] with no empty tail.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Error refused() { return fail(ErrorKind::Invalid, std::string(kSignatureRefusedText)); }

// Where the first invalid UTF-8 sequence stands, or nothing for valid text.
std::optional<std::string> utf8_fault(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // A negative value from util::utf8_step marks an invalid sequence, whose length and start
    // index go into the message; valid steps advance by their own length.
    util::Utf8Step step = util::utf8_step(bytes, at);
    if (step.value < 0) {
      return "invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " + std::to_string(at);
    }
    at += step.length;
  }
  return std::nullopt;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64) {
  auto bytes = util::base64_decode(base64);
  if (!bytes) return fail(ErrorKind::Invalid, bytes.error());
  // 42 bytes: 2 algorithm bytes, an 8-byte key id and a 32-byte Ed25519 key.
  if (bytes->size() != 42) return fail(ErrorKind::Invalid, "longueur de clé inattendue (" + std::to_string(bytes->size()) + " octets)");
  if (bytes->compare(0, 2, "Ed") != 0) return fail(ErrorKind::Invalid, "algorithme de clé inconnu");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() < 4) return bad_signature("quatre lignes attendues");
  if (!lines[0].starts_with(kUntrusted)) return bad_signature("commentaire non signé manquant");
  auto sig = util::base64_decode(lines[1]);
  if (!sig) return bad_signature(sig.error());
  // 74 bytes: 2 algorithm bytes, an 8-byte key id and a 64-byte Ed25519 signature.
  if (sig->size() != 74) return bad_signature("longueur de signature inattendue (" + std::to_string(sig->size()) + " octets)");
  if (!lines[2].starts_with(kTrusted)) return bad_signature("commentaire signé manquant");
  auto global = util::base64_decode(lines[3]);
  if (!global) return bad_signature(global.error());
  if (global->size() != 64) return bad_signature("longueur de signature globale inattendue (" + std::to_string(global->size()) + " octets)");
  // Lines past the fourth pass only when empty, so the blank line left by a final newline is
  // accepted.
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return bad_signature("texte après la signature globale");
  }
  Signature out;
  std::string_view raw(*sig);
  copy_bytes(out.algorithm, raw.substr(0, 2));
  // The prehashed and the legacy tag both parse; verify_signature refuses the legacy one later,
  // and any other tag is refused here.
  if (out.algorithm != kPrehashed && out.algorithm != kLegacy) return bad_signature("algorithme de signature inconnu");
  copy_bytes(out.key_id, raw.substr(2, 8));
  copy_bytes(out.signature, raw.substr(10, 64));
  // Everything after the prefix is kept, spaces included, because the global signature covers
  // exactly these bytes.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

Result<std::string> signature_text_from_offer(std::string_view signature) {
  std::string_view trimmed = util::trim_unicode(signature);
  // Raw minisign text is returned as it is, trimmed; only other text is read as Base64 and must
  // then decode to valid UTF-8.
  if (trimmed.starts_with(kUntrusted)) return std::string(trimmed);
  auto decoded = util::base64_decode(trimmed);
  if (!decoded) return fail(ErrorKind::Invalid, err_update_signature_invalid(decoded.error()));
  if (auto fault = utf8_fault(*decoded)) {
    return fail(ErrorKind::Invalid, err_update_signature_utf8(*fault));
  }
  return std::string(util::trim_unicode(*decoded));
}

// The digest arrays hold 64 bytes, so the generic hash must be able to give that many.
static_assert(crypto_generichash_BYTES_MAX == 64);

struct Prehash::State {
  crypto_generichash_state hash;
};

Prehash::Prehash() : state_(std::make_unique<State>()) {
  // Should libsodium fail to start, verify_signature says so before the hash is used.
  [[maybe_unused]] const int started = sodium_init();
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Prehash::~Prehash() = default;

void Prehash::update(std::string_view piece) {
  crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

std::array<std::uint8_t, 64> Prehash::final() {
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  return digest;
}

Status verify_signature(const PublicKey& key, const Signature& signature, Prehash& content) {
  if (sodium_init() < 0) return fail("libsodium indisponible");
  // Legacy signatures would sign the whole file unhashed: refused, like any other mismatch.
  if (signature.algorithm != kPrehashed) return refused();
  // The key id is checked before the digest is taken, so an early refusal leaves the Prehash
  // unspent.
  if (signature.key_id != key.key_id) return refused();
  const std::array<std::uint8_t, 64> digest = content.final();

  // The file signature covers the 64-byte BLAKE2b digest, not the file's own bytes.
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0) {
    return refused();
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix: 84 bytes for a 20-character comment.
  std::string global;
  global.append(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global.append(signature.trusted_comment);
  if (crypto_sign_verify_detached(signature.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return refused();
  }
  return {};
}

}  // namespace pellux::updater
