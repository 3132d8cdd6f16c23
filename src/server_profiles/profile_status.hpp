#pragma once
// A catalog profile's installed copy: its status against the catalog, and opening its game folder.
#include <string_view>

#include "records/server_status.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kProfileNotInstalledText = "Profil non installé.";

// Both fail with "Ce profil nécessite une clé d'accès valide." unless the stored keys open the
// profile in a fresh catalog.
Result<records::ServerProfileStatus> get_server_profile_status_body(std::string_view profile_id);
// Opens the managed instance's game folder with the desktop's handler (never creating it).
Status open_server_profile_folder_body(std::string_view profile_id);

}  // namespace pellux::server_profiles
