// Registry entries for the launcher update check.
#include "records/registry_parts.hpp"

#include "records/update.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> update_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<LauncherUpdateInfo>("LauncherUpdateInfo"),
      registry_entry<LatestFile>("LatestFile"),
  };
  return entries;
}

}  // namespace pellux::records::detail
