#pragma once
// Where a profile's pack manifest lives, and the key under which pack paths are compared.
#include <optional>
#include <string>
#include <string_view>

#include "records/server_profile.hpp"

namespace pellux::server_profiles {

// The profile's manifest address made absolute: an address starting with "http://" or
// "https://" (lower case) as written, anything else resolved against the services base with the
// path "/". None when there is no manifest or it cannot be resolved.
std::optional<std::string> resolve_services_url(const records::ServerProfile& profile);

// "\" read as "/", leading "/" dropped, then full Unicode lower case. Only compared, never opened.
std::string normalize_pack_path(std::string_view path);

}  // namespace pellux::server_profiles
