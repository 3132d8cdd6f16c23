/*
 * Links instances to server profiles through `sourceProfileId`. It covers the lookup over stored
 * instances, creation followed by binding, and a rewrite that copies the profile onto the stored
 * instance and then writes a marker file in its folder. Each instance change goes through
 * storage::update_instance with a callback on the stored copy. The marker is written only after
 * that update succeeds.
 */
#include "server_profiles/binding.hpp"

#include "storage/instance_store.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/time_text.hpp"

namespace pellux::server_profiles {
namespace {

// Host and port are cleared before being set, so a profile without a server leaves none from an
// earlier sync. With `record_version` false, `sourceProfileVersion` keeps its earlier value, while
// `updatedAt` is stamped on every call.
void apply_profile(records::MinecraftInstance& instance, const records::ServerProfile& profile, bool record_version) {
  instance.name = profile.name;
  instance.minecraftVersion = profile.minecraftVersion;
  instance.loader = profile.loader.type;
  instance.loaderVersion = profile.loader.version;
  instance.sourceProfileId = profile.id;
  if (record_version) instance.sourceProfileVersion = profile.pack.version;
  instance.serverHost.reset();
  instance.serverPort.reset();
  if (profile.server) {
    instance.serverHost = profile.server->host;
    instance.serverPort = profile.server->port;
  }
  instance.updatedAt = util::now_rfc3339();
}

}  // namespace

Result<std::optional<records::MinecraftInstance>> find_instance_for_profile(std::string_view profile_id) {
  PELLUX_TRY(auto instances, storage::list_instances_body());
  // The first match in the order list_instances_body returns wins; later matches are not looked
  // at.
  for (records::MinecraftInstance& instance : instances) {
    if (instance.sourceProfileId && *instance.sourceProfileId == profile_id) {
      return std::optional<records::MinecraftInstance>(std::move(instance));
    }
  }
  return std::optional<records::MinecraftInstance>();
}

Result<records::MinecraftInstance> create_instance_for_profile(const records::ServerProfile& profile) {
  records::CreateInstanceInput input;
  input.name = profile.name;
  input.minecraftVersion = profile.minecraftVersion;
  input.loader = profile.loader.type;
  input.loaderVersion = profile.loader.version;
  // Creation and binding are two separate stores: if the binding update fails, the new instance
  // stays unbound and that failure is returned.
  PELLUX_TRY(records::MinecraftInstance created, storage::create_instance_body(input));
  return storage::update_instance(created.id, [&](records::MinecraftInstance& stored) -> Status {
    stored.sourceProfileId = profile.id;
    return {};
  });
}

Result<records::MinecraftInstance> write_server_profile_marker(records::MinecraftInstance instance,
                                                               const records::ServerProfile& profile,
                                                               bool record_version) {
  PELLUX_TRY(records::MinecraftInstance saved,
             storage::update_instance(instance.id, [&](records::MinecraftInstance& stored) -> Status {
               apply_profile(stored, profile, record_version);
               return {};
             }));
  // The marker always records the profile's pack version, even when `record_version` left the
  // instance's version alone.
  ServerProfileMarker marker{profile.id, profile.name, profile.pack.version, util::now_rfc3339()};
  PELLUX_TRY(auto folder, storage::instance_dir(saved.id));
  // A marker that cannot be written fails the call although the instance update is already saved.
  PELLUX_CHECK(util::write_file_atomic(folder / kProfileMarkerFileName, records::to_pretty(marker), util::FileMode::Private));
  return saved;
}

}  // namespace pellux::server_profiles
