#pragma once
// Which resource packs of an instance the game uses, and in what order: the packs of
// `resourcepacks` against the resource-pack line of the game's `options.txt`.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::size_t kMaxPackIconBytes = 2'500'000;

// Enabled packs first in the game's order, then the others by lower-cased name.
bool resource_pack_order_less(const records::ResourcePackEntry& a, const records::ResourcePackEntry& b);

Result<std::vector<records::ResourcePackEntry>> list_instance_resourcepacks(std::string_view id);

// Rewrites the resource-pack line from `enabled` (names in `resourcepacks`, in order), checks
// that the file kept it, and answers the new listing. Games from 1.13 on name a pack
// "file/<name>" and keep their built-in ids in the same list; older ones use the bare name.
// Refused while the instance's profile syncs.
Result<std::vector<records::ResourcePackEntry>> set_instance_resourcepacks(std::string_view id,
                                                                           const std::vector<std::string>& enabled);

}  // namespace pellux::instance_content
