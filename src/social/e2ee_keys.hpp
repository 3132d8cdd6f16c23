#pragma once
// The player's own X25519 key: 32 random bytes kept in the credential store as Base64 (unclamped;
// the X25519 function clamps), created on first need, published at every sign-in.
#include <string>
#include <string_view>

#include "social/secret_bytes.hpp"
#include "util/result.hpp"

namespace pellux::social {

using SecretKey = SecretBytes<32>;

inline constexpr std::string_view kLocalKeyInvalidText = "Clé E2EE locale invalide";

// libsodium's start-up, once per process (safe from any thread).
void ensure_sodium();

// The stored key, or a new one stored now when the store definitely has none. A stored text that
// is not strict Base64 of exactly 32 bytes fails and stays as it is; any other read failure
// answers the store's text and writes nothing. Read-or-create runs under one process-wide lock.
Result<SecretKey> load_local_e2ee_key(std::string_view uuid);

// Base64 of X25519(secret, base point 9): the 44-character text the service publishes.
Result<std::string> e2ee_public_key_base64(const SecretKey& secret);

}  // namespace pellux::social
