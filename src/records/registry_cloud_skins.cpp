// Registry entries for the cloud skin service.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/cloud_skins.hpp"

namespace pellux::records {
PELLUX_CLOUD_SKINS_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> cloud_skins_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_CLOUD_SKINS_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
