// Registry entries for command results and events.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/results.hpp"

namespace pellux::records {
PELLUX_RESULTS_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> results_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_RESULTS_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
