#pragma once
// Secrets kept in the desktop's credential store, one secret per (service, user) pair.
// Error texts are the store's own; callers wrap them in their French sentences.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace pellux::platform {

inline constexpr std::string_view kNoEntryText = "No matching entry found in secure storage";
inline constexpr std::string_view kBadEncodingText = "Data is not UTF-8 encoded";
// An entry exists but its keyring stayed locked (the unlock prompt could not show or was
// dismissed): never the same as no entry, so nothing is created in its place.
inline constexpr std::string_view kLockedEntryText =
    "Trousseau verrouillé : l'entrée existe mais son trousseau n'a pas été déverrouillé.";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // A missing entry fails with kNoEntryText and kind NotFound (callers branch on the kind); an
  // entry that stays locked fails with kLockedEntryText and kind Locked.
  virtual Result<std::string> read(std::string_view service, std::string_view user) = 0;
  // Creates or replaces the entry; refused with kLockedEntryText while a locked one exists.
  virtual Status write(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // A missing entry fails with kNoEntryText and kind NotFound; a locked one with kLockedEntryText.
  virtual Status remove(std::string_view service, std::string_view user) = 0;
  // The user names of every entry of `service` in any collection, locked ones included (their
  // names are readable without unlocking; nothing prompts).
  virtual Result<std::vector<std::string>> users(std::string_view service) = 0;
};

// The Secret Service store (libsecret; schema "dev.pellux.Credential").
std::shared_ptr<CredentialStore> make_secret_service_store();

// The process-wide store: the Secret Service one unless another was installed.
std::shared_ptr<CredentialStore> credential_store();
// Installs `store` for the whole process; nullptr goes back to the Secret Service store.
void set_credential_store(std::shared_ptr<CredentialStore> store);

}  // namespace pellux::platform
