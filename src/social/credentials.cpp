/*
 * Maps each social secret to a credential-store entry (a fixed service plus a user built from
 * uuids) and reads or writes that entry through the process-wide store.
 */
#include "social/credentials.hpp"

#include "platform/credential_store.hpp"

namespace pellux::social {

CredentialEntry social_session_entry(std::string_view uuid) { return {kSessionService, std::string(uuid)}; }

CredentialEntry e2ee_self_key_entry(std::string_view uuid) { return {kSelfKeyService, std::string(uuid)}; }

// Own "a" and friend "b" give the user "a:b"; the pair is not sorted, so "b:a" names a different
// entry.
CredentialEntry e2ee_peer_key_entry(std::string_view own_uuid, std::string_view friend_uuid) {
  std::string user(own_uuid);
  user += ':';
  user += friend_uuid;
  return {kPeerKeyService, std::move(user)};
}

Result<std::string> read_entry(const CredentialEntry& entry) {
  return platform::credential_store()->read(entry.service, entry.user);
}

Status write_entry(const CredentialEntry& entry, std::string_view secret) {
  return platform::credential_store()->write(entry.service, entry.user, secret);
}

}  // namespace pellux::social
