#pragma once
// The sync of a server profile's managed instance: catalog and profile, the instance found or
// made, the profile written onto it, (full mode) the install job, then the pack manifest, the
// player's files kept aside, the extra-mods sweep, the pack files four at a time, the remove list,
// the player's files put back and the pack version recorded. Progress goes on the job's event
// (`servers:progress` for the commands); the job's stop ends the run between files and during
// their transfers, the player's files put back first.
// One run per instance at a time, across processes: a second run waits for the first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "jobs/job.hpp"
#include "records/events.hpp"
#include "records/instance.hpp"
#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr auto kProgressEvent = records::kServerProgressEvent;
inline constexpr std::size_t kPackFilesInFlight = 4;

// Installs the instance's game version and loader, its events under the sync's job.
using InstallJob = std::function<Status(const jobs::Job& job, const records::MinecraftInstance& instance)>;
// Starts the game for the instance with that stored account (none: the active one, else the first,
// else offline) and answers its process id.
using LaunchGame = std::function<Result<std::uint32_t>(const records::MinecraftInstance& instance,
                                                       const std::optional<std::string>& account_id)>;

// Full mode runs `install` before the pack work; quick mode (empty `install` allowed) does not.
Result<records::MinecraftInstance> run_server_profile_sync(const jobs::Job& job, std::string_view profile_id,
                                                           bool full, const InstallJob& install);

// The sync and repair commands: a full sync.
Result<records::MinecraftInstance> sync_server_profile_task(const jobs::Job& job,
                                                            std::string_view profile_id, const InstallJob& install);

// The repair command: its opening event, then a full sync.
Result<records::MinecraftInstance> repair_server_profile_task(const jobs::Job& job,
                                                              std::string_view profile_id, const InstallJob& install);

// The profile launch commands: a quick sync, then the launch; no game starts when the sync fails.
Result<records::LaunchResult> sync_and_launch_server_profile(const jobs::Job& job,
                                                             std::string_view profile_id,
                                                             const std::optional<std::string>& account_id,
                                                             const LaunchGame& launch);

}  // namespace pellux::server_profiles
