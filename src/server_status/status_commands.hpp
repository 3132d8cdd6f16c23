#pragma once
// Bodies of the two status commands: the live status of a catalog profile's server and the
// status of any server. A probe failure is an offline status with a diagnostic line, never an
// error; only a profile that cannot be found fails the live command.
//
// Probes block on slow servers, so they run on a runner of their own (the application gives a
// pool with up to a thread per server in flight), never on the calling thread; a probe of a
// server whose previous probe is still running waits for that one's answer instead of starting
// another.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "records/server_profile.hpp"
#include "records/server_status.hpp"
#include "util/result.hpp"

namespace pellux::server_status {

inline constexpr std::uint16_t kDefaultServerPort = 25565;

// Finds one catalog profile by id (a fresh catalog request), or fails with the catalog's text.
using ProfileLookup = std::function<Result<records::ServerProfile>(const std::string& profile_id)>;

// Runs a probe's task elsewhere; false when it was dropped unrun (the runtime is ending).
using ProbeRunner = std::function<bool(std::function<void()> task)>;

// The profile is looked up on the calling thread; `answer` is called once, from the probe's
// thread or (no server, no profile) before the call returns. A dropped probe drops `answer` unrun.
void get_server_live_status_body(const std::string& profile_id, const ProfileLookup& find_server_profile,
                                 const ProbeRunner& run,
                                 std::function<void(Result<records::ServerLiveStatus>)> answer);

void get_direct_server_status_body(const std::string& host, std::optional<std::uint16_t> port,
                                   const ProbeRunner& run, std::function<void(records::DirectServerStatus)> answer);

}  // namespace pellux::server_status
