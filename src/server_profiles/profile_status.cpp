/*
 * Reports a catalog profile's installed copy and opens its game folder. Both first require access
 * to the profile, then look up the instance bound to it. A missing instance gives an empty status,
 * or a NotFound failure for the folder.
 */
#include "server_profiles/profile_status.hpp"

#include "server_profiles/binding.hpp"
#include "server_profiles/catalog.hpp"
#include "storage/instance_store.hpp"

namespace pellux::server_profiles {

Result<records::ServerProfileStatus> get_server_profile_status_body(std::string_view profile_id) {
  PELLUX_TRY(records::ServerProfile profile, require_server_profile_access(profile_id));
  PELLUX_TRY(auto instance, find_instance_for_profile(profile_id));
  // Not being installed is not an error. Both instance fields stay empty and the catalog's pack
  // version is still answered.
  if (!instance) return records::make_server_profile_status(std::nullopt, std::nullopt, profile.pack.version);
  return records::make_server_profile_status(instance->id, instance->sourceProfileVersion, profile.pack.version);
}

Status open_server_profile_folder_body(std::string_view profile_id, const FolderOpener& open) {
  PELLUX_CHECK(require_server_profile_access(profile_id));
  PELLUX_TRY(auto instance, find_instance_for_profile(profile_id));
  if (!instance) return fail(ErrorKind::NotFound, std::string(kProfileNotInstalledText));
  PELLUX_TRY(auto folder, storage::instance_game_dir(instance->id));
  return open(folder);
}

}  // namespace pellux::server_profiles
