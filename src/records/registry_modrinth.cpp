// Registry entries for Modrinth search, versions and modpacks.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/modrinth.hpp"

namespace pellux::records {
PELLUX_MODRINTH_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> modrinth_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_MODRINTH_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
