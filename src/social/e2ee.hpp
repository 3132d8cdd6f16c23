#pragma once
// End-to-end encryption of text messages between two players: friends' public keys pinned at
// first use, the conversation key (X25519, then HKDF-SHA-256), and bodies sealed with
// XChaCha20-Poly1305 behind kEncryptedMarker. Nothing is cached between calls.
#include <array>
#include <string>
#include <string_view>

#include "social/e2ee_keys.hpp"
#include "social/secret_bytes.hpp"
#include "util/result.hpp"

namespace pellux::social {

using PublicKey = std::array<unsigned char, 32>;
using ConversationKey = SecretBytes<32>;

// Names the scheme in every conversation key. Frozen: another text makes every stored
// conversation unreadable to every launcher.
inline constexpr std::string_view kConversationLabel = "pellux-social-e2ee-v1";
inline constexpr std::string_view kEncryptedMarker = "[[PELLUX_E2EE_V1]]";

inline constexpr std::string_view kFriendKeyMissingText =
    "Cet ami n'a pas encore activé le chiffrement Pellux Social.";
inline constexpr std::string_view kFriendKeyInvalidText = "Clé publique E2EE invalide";
inline constexpr std::string_view kFriendKeyChangedText =
    "La clé de chiffrement de cet ami a changé. Vérifie son identité avant de continuer.";
inline constexpr std::string_view kDerivationFailedText = "Erreur dérivation clé E2EE";
inline constexpr std::string_view kEncryptionFailedText = "Chiffrement impossible";
inline constexpr std::string_view kBodyInvalidText = "Message chiffré invalide";
inline constexpr std::string_view kDecryptionFailedText = "Impossible de déchiffrer ce message";
inline constexpr std::string_view kPlaintextInvalidText = "Message déchiffré invalide";

// One `e2ee_key_get` per call. A key that is not strict Base64 of 32 bytes, or of low order
// (its shared secret would be all zero), is refused before any pin. The first valid key is pinned
// as received; later keys must equal the pin as text. Only a definite "no pin" writes one.
Result<PublicKey> social_get_friend_public_key(std::string_view own_uuid, std::string_view friend_uuid);

// Both players derive the same key: the uuids enter the info text in unsigned byte order.
Result<ConversationKey> derive_conversation_key(std::string_view own_uuid, std::string_view friend_uuid,
                                                const SecretKey& own_secret, const PublicKey& friend_key);

// The marker + Base64(nonce, ciphertext, tag) with a fresh nonce.
Result<std::string> seal_text_body(const ConversationKey& key, std::string_view text);
// The UTF-8 text of a sealed body.
Result<std::string> open_text_body(const ConversationKey& key, std::string_view body);

// Own key, friend key and conversation key, read and derived anew for each call.
Result<std::string> encrypt_text_body(std::string_view own_uuid, std::string_view friend_uuid,
                                      std::string_view text);
// The body's form is checked before any key is read or fetched.
Result<std::string> decrypt_text_body(std::string_view own_uuid, std::string_view friend_uuid,
                                      std::string_view body);

}  // namespace pellux::social
