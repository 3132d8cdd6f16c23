// Registry entries for the cloud skin service.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/cloud_skins.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> cloud_skins_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<PelluxUser>("PelluxUser"),
      registry_entry<CloudSkin>("CloudSkin"),
      registry_entry<std::vector<CloudSkin>>("CloudSkinList"),
      registry_entry<CloudFolder>("CloudFolder"),
      registry_entry<std::vector<CloudFolder>>("CloudFolderList"),
      registry_entry<LoginReply>("LoginReply"),
      registry_entry<MeReply>("MeReply"),
      registry_entry<SkinsReply>("SkinsReply"),
      registry_entry<SkinReply>("SkinReply"),
      registry_entry<FoldersReply>("FoldersReply"),
      registry_entry<FolderReply>("FolderReply"),
  };
  return entries;
}

}  // namespace pellux::records::detail
