// Registry entries for the launcher's own files: settings, instances, accounts.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/account.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/settings.hpp"

namespace pellux::records {
// Each family's header declares its codecs extern, and these expansions give those codecs their
// one definition.
PELLUX_LOADER_TYPE_RECORDS(PELLUX_DEFINE_CODEC)
PELLUX_SETTINGS_RECORDS(PELLUX_DEFINE_CODEC)
PELLUX_INSTANCE_RECORDS(PELLUX_DEFINE_CODEC)
PELLUX_ACCOUNT_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> local_registry() {
  // registry() puts this family first, so LoaderType opens the combined list; its ordering comment
  // asks that entries only ever be appended.
  static constexpr RegistryEntry entries[]{
      PELLUX_LOADER_TYPE_RECORDS(PELLUX_REGISTRY_ENTRY)
      PELLUX_SETTINGS_RECORDS(PELLUX_REGISTRY_ENTRY)
      PELLUX_INSTANCE_RECORDS(PELLUX_REGISTRY_ENTRY)
      PELLUX_ACCOUNT_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
