// Registry entries for social users, friends and messages.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/social.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> social_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<SocialUser>("SocialUser"),
      registry_entry<std::vector<SocialUser>>("SocialUserList"),
      registry_entry<FriendEntry>("FriendEntry"),
      registry_entry<std::vector<FriendEntry>>("FriendEntryList"),
      registry_entry<SocialMessage>("SocialMessage"),
      registry_entry<std::vector<SocialMessage>>("SocialMessageList"),
  };
  return entries;
}

}  // namespace pellux::records::detail
