// Registry entries for server profiles, their packs and live status, and what a launch answers.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/results.hpp"
#include "records/server_profile.hpp"
#include "records/server_status.hpp"

namespace pellux::records {
PELLUX_SERVER_PROFILE_RECORDS(PELLUX_DEFINE_CODEC)
PELLUX_LAUNCH_RESULT_RECORDS(PELLUX_DEFINE_CODEC)
PELLUX_SERVER_STATUS_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> servers_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_SERVER_PROFILE_RECORDS(PELLUX_REGISTRY_ENTRY)
      PELLUX_LAUNCH_RESULT_RECORDS(PELLUX_REGISTRY_ENTRY)
      PELLUX_SERVER_STATUS_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
