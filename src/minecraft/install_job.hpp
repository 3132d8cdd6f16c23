#pragma once
// The install job: makes one instance playable by installing its game version, then its loader.
// It keeps no memory of earlier runs; only files already right are spared.
#include "jobs/job.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Installs the instance's game version and loader (the instance is only read), every progress
// event on the job's name, ending with "done" 1/1 "Instance prête.". The first failing step's text
// ends the job, and so does the job's stop; what was written before stays.
Status install_version_and_loader(const jobs::Job& job, const records::MinecraftInstance& instance);

}  // namespace pellux::minecraft
