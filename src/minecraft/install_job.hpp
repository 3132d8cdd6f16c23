#pragma once
// The install job: makes one instance playable by installing its game version, then its loader.
// It keeps no memory of earlier runs; only files already right are spared.
#include "minecraft/events.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Installs the instance's game version and loader (the instance is only read), sending every
// progress event on `servers:progress` when `server_progress` is set (a server profile's sync or
// repair), else on `minecraft:progress`, and ending with "done" 1/1 "Instance prête.". The first
// failing step's text ends the job; what was written before stays.
Status install_version_and_loader(const EventSink& sink, const records::MinecraftInstance& instance,
                                  bool server_progress);

}  // namespace pellux::minecraft
