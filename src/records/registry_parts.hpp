#pragma once
// The registry's entries, one translation unit per record family: each instantiates the codec for
// its own records only, so the families compile side by side instead of in one long unit.
#include <span>

#include "records/registry.hpp"

// One registry entry of a family's record list (the X-macros of the record headers).
#define PELLUX_REGISTRY_ENTRY(T, NAME) registry_entry<T>(NAME),

namespace pellux::records::detail {

std::span<const RegistryEntry> local_registry();
std::span<const RegistryEntry> sign_in_registry();
std::span<const RegistryEntry> servers_registry();
std::span<const RegistryEntry> social_registry();
std::span<const RegistryEntry> update_registry();
std::span<const RegistryEntry> cloud_skins_registry();
std::span<const RegistryEntry> modrinth_registry();
std::span<const RegistryEntry> results_registry();

}  // namespace pellux::records::detail
