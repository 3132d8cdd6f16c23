#pragma once
// Status answers of the server commands: live status of a profile's server, direct status of any
// server, and whether a profile is installed and up to date. Written only, never read back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/codec.hpp"

namespace pellux::records {

// Not online (or unreachable): `online` false and both counts 0.
struct ServerLiveStatus {
  bool online = false;
  std::uint32_t playersOnline = 0;
  std::uint32_t playersMax = 0;
};

struct DirectServerStatus {
  bool online = false;
  std::uint32_t playersOnline = 0;
  std::uint32_t playersMax = 0;
  std::optional<std::string> motd;  // the status exchange gives none: always written as null
};

struct ServerProfileStatus {
  bool installed = false;
  std::optional<std::string> instanceId;
  std::optional<std::string> installedVersion;
  std::string latestVersion;
  bool updateAvailable = true;
};

template <>
struct RecordDef<ServerLiveStatus> {
  static constexpr std::string_view name = "ServerLiveStatus";
  static constexpr auto fields = std::tuple{
      required("online", &ServerLiveStatus::online),
      required("playersOnline", &ServerLiveStatus::playersOnline),
      required("playersMax", &ServerLiveStatus::playersMax),
  };
};

template <>
struct RecordDef<DirectServerStatus> {
  static constexpr std::string_view name = "DirectServerStatus";
  static constexpr auto fields = std::tuple{
      required("online", &DirectServerStatus::online),
      required("playersOnline", &DirectServerStatus::playersOnline),
      required("playersMax", &DirectServerStatus::playersMax),
      optional("motd", &DirectServerStatus::motd),
  };
};

template <>
struct RecordDef<ServerProfileStatus> {
  static constexpr std::string_view name = "ServerProfileStatus";
  static constexpr auto fields = std::tuple{
      required("installed", &ServerProfileStatus::installed),
      optional("instanceId", &ServerProfileStatus::instanceId),
      optional("installedVersion", &ServerProfileStatus::installedVersion),
      required("latestVersion", &ServerProfileStatus::latestVersion),
      required("updateAvailable", &ServerProfileStatus::updateAvailable),
  };
};

// Status of a profile from its installed instance (none when not installed): an update is
// available unless the instance's source profile version equals the pack version byte for byte.
inline ServerProfileStatus make_server_profile_status(std::optional<std::string> instanceId,
                                                      std::optional<std::string> installedVersion,
                                                      std::string latestVersion) {
  ServerProfileStatus status;
  status.installed = instanceId.has_value();
  if (!status.installed) installedVersion.reset();
  status.updateAvailable = !installedVersion || *installedVersion != latestVersion;
  status.instanceId = std::move(instanceId);
  status.installedVersion = std::move(installedVersion);
  status.latestVersion = std::move(latestVersion);
  return status;
}

inline std::string serialize_server_live_status(const ServerLiveStatus& s) { return to_compact(s); }
inline std::string serialize_direct_server_status(const DirectServerStatus& s) { return to_compact(s); }
inline std::string serialize_server_profile_status(const ServerProfileStatus& s) { return to_compact(s); }

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_SERVER_STATUS_RECORDS(X) \
  X(ServerLiveStatus, "ServerLiveStatus") \
  X(DirectServerStatus, "DirectServerStatus") \
  X(ServerProfileStatus, "ServerProfileStatus")
PELLUX_SERVER_STATUS_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
