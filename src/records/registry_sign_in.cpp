// Registry entries for Microsoft, Xbox and Minecraft sign-in replies.
#include "records/registry_parts.hpp"

#include "records/sign_in.hpp"

namespace pellux::records {
PELLUX_SIGN_IN_RECORDS(PELLUX_DEFINE_CODEC)
}  // namespace pellux::records

namespace pellux::records::detail {

std::span<const RegistryEntry> sign_in_registry() {
  static constexpr RegistryEntry entries[]{
      PELLUX_SIGN_IN_RECORDS(PELLUX_REGISTRY_ENTRY)
  };
  return entries;
}

}  // namespace pellux::records::detail
