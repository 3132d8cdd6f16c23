#pragma once
// What an install run is handed by its caller: where its events go, how a paused gate resumes
// later, and (modpacks) the game and loader install job.
#include <functional>

#include "minecraft/events.hpp"
#include "modrinth/download_control.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

// Installs the instance's game version and loader into the shared game folder, sending its
// progress through the sink (on `servers:progress` when the flag is set, else
// `minecraft:progress`). The modpack install calls it with the flag off.
using InstallJob = std::function<Status(const records::MinecraftInstance& instance, const minecraft::EventSink& sink,
                                        bool server_progress)>;

struct InstallEnv {
  minecraft::EventSink sink;
  Scheduler schedule;
  InstallJob install_job;
};

}  // namespace pellux::modrinth
