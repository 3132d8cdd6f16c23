#pragma once
// A catalog profile's installed copy: its status against the catalog, and opening its game folder.
#include <filesystem>
#include <functional>
#include <string_view>

#include "records/server_status.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kProfileNotInstalledText = "Profil non installé.";

// Both fail with "Ce profil nécessite une clé d'accès valide." unless the stored keys open the
// profile in a fresh catalog.
Result<records::ServerProfileStatus> get_server_profile_status_body(std::string_view profile_id);
// The desktop's file manager (the shell's opener).
using FolderOpener = std::function<Status(const std::filesystem::path&)>;
// Opens the managed instance's game folder with `open` (never creating it).
Status open_server_profile_folder_body(std::string_view profile_id, const FolderOpener& open);

}  // namespace pellux::server_profiles
