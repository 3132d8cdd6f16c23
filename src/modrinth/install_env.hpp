#pragma once
// What an install run is handed by its caller: its job (events on `modrinth:progress`, the exit's
// stop), how a paused gate resumes later, and (modpacks) the game and loader install job.
#include <functional>

#include "jobs/job.hpp"
#include "modrinth/download_control.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

// Installs the instance's game version and loader into the shared game folder under the run's
// job; the caller picks the event its progress goes out on.
using InstallJob = std::function<Status(const records::MinecraftInstance& instance, const jobs::Job& job)>;

struct InstallEnv {
  jobs::Job job;
  Scheduler schedule;
  InstallJob install_job;
};

}  // namespace pellux::modrinth
