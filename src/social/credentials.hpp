#pragma once
// The social client's credential-store entries: the session token and the own E2EE key, each
// under the player's uuid exactly as passed, and each friend's pinned public key.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::social {

inline constexpr std::string_view kSessionService = "PelluxLauncherSocial";
inline constexpr std::string_view kSelfKeyService = "PelluxLauncherSocialE2EE";
inline constexpr std::string_view kPeerKeyService = "PelluxLauncherSocialE2EEPeer";

struct CredentialEntry {
  std::string_view service;
  std::string user;
};

CredentialEntry social_session_entry(std::string_view uuid);
CredentialEntry e2ee_self_key_entry(std::string_view uuid);
// User name: own uuid + ":" + friend uuid, nothing else.
CredentialEntry e2ee_peer_key_entry(std::string_view own_uuid, std::string_view friend_uuid);

// Through the process-wide store. A missing entry fails with kind NotFound; every other failure
// (locked or unreachable keyring, a NUL in the names) carries the store's text.
Result<std::string> read_entry(const CredentialEntry& entry);
Status write_entry(const CredentialEntry& entry, std::string_view secret);

}  // namespace pellux::social
