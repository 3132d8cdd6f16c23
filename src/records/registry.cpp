#include "records/registry.hpp"

#include "records/account.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/settings.hpp"
#include "records/cloud_skins.hpp"
#include "records/modrinth.hpp"
#include "records/results.hpp"
#include "records/server_profile.hpp"
#include "records/server_status.hpp"
#include "records/sign_in.hpp"
#include "records/social.hpp"
#include "records/update.hpp"

namespace pellux::records {

const std::vector<RegistryEntry>& registry() {
  static const std::vector<RegistryEntry> entries{
      registry_entry<LoaderType>("LoaderType"),
      registry_entry<LauncherSettings>("LauncherSettings"),
      registry_entry<MinecraftInstance>("MinecraftInstance"),
      registry_entry<std::vector<MinecraftInstance>>("MinecraftInstanceList"),
      registry_entry<CreateInstanceInput>("CreateInstanceInput"),
      registry_entry<PersonalProfileInput>("PersonalProfileInput"),
      registry_entry<InstancePreferencesInput>("InstancePreferencesInput"),
      registry_entry<AccountMeta>("AccountMeta"),
      registry_entry<AccountIndex>("AccountIndex"),
      registry_entry<SkinNames>("SkinNames"),
      registry_entry<Account>("Account"),
      registry_entry<MinecraftSkinEntry>("MinecraftSkinEntry"),
      // Further record families: append here.
      registry_entry<OAuthToken>("OAuthToken"),
      registry_entry<XboxToken>("XboxToken"),
      registry_entry<XboxClaims>("XboxClaims"),
      registry_entry<Xui>("Xui"),
      registry_entry<McLogin>("McLogin"),
      registry_entry<McProfile>("McProfile"),
      registry_entry<Skin>("Skin"),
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
      registry_entry<ServerLiveStatus>("ServerLiveStatus"),
      registry_entry<DirectServerStatus>("DirectServerStatus"),
      registry_entry<ServerProfileStatus>("ServerProfileStatus"),
      registry_entry<SocialUser>("SocialUser"),
      registry_entry<std::vector<SocialUser>>("SocialUserList"),
      registry_entry<FriendEntry>("FriendEntry"),
      registry_entry<std::vector<FriendEntry>>("FriendEntryList"),
      registry_entry<SocialMessage>("SocialMessage"),
      registry_entry<std::vector<SocialMessage>>("SocialMessageList"),
      registry_entry<LauncherUpdateInfo>("LauncherUpdateInfo"),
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
      registry_entry<ModrinthSearchInput>("ModrinthSearchInput"),
      registry_entry<ModrinthProject>("ModrinthProject"),
      registry_entry<ModrinthSearchResult>("ModrinthSearchResult"),
      registry_entry<ProjectInfo>("ProjectInfo"),
      registry_entry<VersionInfo>("VersionInfo"),
      registry_entry<std::vector<VersionInfo>>("VersionInfoList"),
      registry_entry<VersionFile>("VersionFile"),
      registry_entry<MrPackIndex>("MrPackIndex"),
      registry_entry<MrPackFile>("MrPackFile"),
      registry_entry<MrHashes>("MrHashes"),
      registry_entry<MrEnv>("MrEnv"),
      registry_entry<ModpackInstallResult>("ModpackInstallResult"),
      registry_entry<ContentInstallResult>("ContentInstallResult"),
      registry_entry<ProgressPayload>("ProgressPayload"),
      registry_entry<JavaDetection>("JavaDetection"),
      registry_entry<ScreenshotEntry>("ScreenshotEntry"),
      registry_entry<std::vector<ScreenshotEntry>>("ScreenshotEntryList"),
      registry_entry<ResourcePackEntry>("ResourcePackEntry"),
      registry_entry<std::vector<ResourcePackEntry>>("ResourcePackEntryList"),
      registry_entry<ModFileEntry>("ModFileEntry"),
      registry_entry<std::vector<ModFileEntry>>("ModFileEntryList"),
      registry_entry<GameVersionEntry>("GameVersionEntry"),
      registry_entry<std::vector<GameVersionEntry>>("GameVersionEntryList"),
      registry_entry<LoaderVersionEntry>("LoaderVersionEntry"),
      registry_entry<std::vector<LoaderVersionEntry>>("LoaderVersionEntryList"),
      registry_entry<std::vector<std::string>>("TextList"),
  };
  return entries;
}

const RegistryEntry* find_registry_entry(std::string_view name) {
  for (const auto& entry : registry())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace pellux::records
