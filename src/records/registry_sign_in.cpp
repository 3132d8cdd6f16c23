// Registry entries for Microsoft, Xbox and Minecraft sign-in replies.
#include "records/registry_parts.hpp"

#include "records/sign_in.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> sign_in_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<OAuthToken>("OAuthToken"),
      registry_entry<XboxToken>("XboxToken"),
      registry_entry<XboxClaims>("XboxClaims"),
      registry_entry<Xui>("Xui"),
      registry_entry<McLogin>("McLogin"),
      registry_entry<McProfile>("McProfile"),
      registry_entry<Skin>("Skin"),
  };
  return entries;
}

}  // namespace pellux::records::detail
