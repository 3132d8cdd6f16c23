#include "records/registry.hpp"

#include "records/registry_parts.hpp"

namespace pellux::records {

const std::vector<RegistryEntry>& registry() {
  // The order is part of the fuzz corpus (a seed's first byte picks the record): append only.
  static const std::vector<RegistryEntry> entries = [] {
    std::vector<RegistryEntry> all;
    for (auto part : {detail::local_registry(), detail::sign_in_registry(), detail::servers_registry(),
                      detail::social_registry(), detail::update_registry(), detail::cloud_skins_registry(),
                      detail::modrinth_registry(), detail::results_registry()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return entries;
}

const RegistryEntry* find_registry_entry(std::string_view name) {
  for (const auto& entry : registry())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace pellux::records
