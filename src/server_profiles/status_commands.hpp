#pragma once
// Bodies of the two status commands: the live status of a catalog profile's server and the
// status of any server. A probe failure is an offline status with a diagnostic line, never an
// error; only a profile that cannot be found fails the live command.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "records/server_profile.hpp"
#include "records/server_status.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::uint16_t kDefaultServerPort = 25565;

// Finds one catalog profile by id (a fresh catalog request), or fails with the catalog's text.
using ProfileLookup = std::function<Result<records::ServerProfile>(const std::string& profile_id)>;

Result<records::ServerLiveStatus> get_server_live_status_body(const std::string& profile_id,
                                                              const ProfileLookup& find_server_profile);

records::DirectServerStatus get_direct_server_status_body(const std::string& host, std::optional<std::uint16_t> port);

}  // namespace pellux::server_profiles
