// Registry entries for server profiles, their packs and live status, and what a launch answers.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/results.hpp"
#include "records/server_profile.hpp"
#include "records/server_status.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> servers_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<ServerCatalog>("ServerCatalog"),
      registry_entry<ServerProfile>("ServerProfile"),
      registry_entry<ServerLoader>("ServerLoader"),
      registry_entry<ServerEndpoint>("ServerEndpoint"),
      registry_entry<ServerProfileBranding>("ServerProfileBranding"),
      registry_entry<ServerProfilePack>("ServerProfilePack"),
      registry_entry<ServerPackFile>("ServerPackFile"),
      registry_entry<std::vector<ServerPackFile>>("ServerPackFileList"),
      registry_entry<ServerPackManifest>("ServerPackManifest"),
      registry_entry<LaunchResult>("LaunchResult"),
      registry_entry<SessionLogLine>("SessionLogLine"),
      registry_entry<ServerLiveStatus>("ServerLiveStatus"),
      registry_entry<DirectServerStatus>("DirectServerStatus"),
      registry_entry<ServerProfileStatus>("ServerProfileStatus"),
  };
  return entries;
}

}  // namespace pellux::records::detail
