#pragma once
// The instance a server profile manages (the one whose `sourceProfileId` names it), its creation,
// and the profile written onto it with the marker `server-profile.json` beside `instance.json`.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/codec.hpp"
#include "records/instance.hpp"
#include "records/server_profile.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kProfileMarkerFileName = "server-profile.json";

// What the last sync wrote; only written, never read back.
struct ServerProfileMarker {
  std::string profileId;
  std::string profileName;
  std::string packVersion;
  std::string lastSyncAt;
};

// The most recently updated instance bound to the profile (unreadable instances are not seen),
// or none.
Result<std::optional<records::MinecraftInstance>> find_instance_for_profile(std::string_view profile_id);

// A new instance from the profile's name, game version and loader, then bound to it.
Result<records::MinecraftInstance> create_instance_for_profile(const records::ServerProfile& profile);

// Writes the profile's identity, game version, loader and server onto the instance (and its pack
// version when `record_version`), then the marker. The change is made on the instance as stored,
// under its lock, so fields written meanwhile (play time...) survive; an instance deleted
// meanwhile is "Instance introuvable." and is not recreated. Answers the instance as saved.
Result<records::MinecraftInstance> write_server_profile_marker(records::MinecraftInstance instance,
                                                               const records::ServerProfile& profile,
                                                               bool record_version);

}  // namespace pellux::server_profiles

namespace pellux::records {

template <>
struct RecordDef<server_profiles::ServerProfileMarker> {
  using M = server_profiles::ServerProfileMarker;
  static constexpr std::string_view name = "ServerProfileMarker";
  static constexpr auto fields = std::tuple{
      required("profileId", &M::profileId),
      required("profileName", &M::profileName),
      required("packVersion", &M::packVersion),
      required("lastSyncAt", &M::lastSyncAt),
  };
};

}  // namespace pellux::records
