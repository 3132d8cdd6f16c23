// Registry entries for the launcher update check.
#include "records/registry_parts.hpp"

#include "records/update.hpp"

namespace pellux::records {
PELLUX_UPDATE_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> update_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_UPDATE_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
