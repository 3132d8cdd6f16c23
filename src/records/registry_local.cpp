// Registry entries for the launcher's own files: settings, instances, accounts.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/account.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/settings.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> local_registry() {
  static constexpr RegistryEntry entries[]{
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
  };
  return entries;
}

}  // namespace pellux::records::detail
