// Registry entries for Modrinth search, versions and modpacks.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/modrinth.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> modrinth_registry() {
  static constexpr RegistryEntry entries[]{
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
  };
  return entries;
}

}  // namespace pellux::records::detail
