// Registry entries for social users, friends and messages.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/social.hpp"

namespace pellux::records {
PELLUX_SOCIAL_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> social_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_SOCIAL_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
