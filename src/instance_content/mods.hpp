#pragma once
// The mod files of an instance: `mods` in its game folder, enabled (.jar) or disabled (.jar.disabled).
#include <string_view>
#include <vector>

#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

// Sorted by lower-cased display name; an instance without `mods` has none (the folder is not created).
Result<std::vector<records::ModFileEntry>> list_instance_mods(std::string_view id);

}  // namespace pellux::instance_content
