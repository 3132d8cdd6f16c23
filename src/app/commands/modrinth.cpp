// Commands of Modrinth content: each hands its arguments to src/modrinth and answers once, maybe
// later (a paused install resumes from the runtime's timer, holding no worker while it waits).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "minecraft/events.hpp"
#include "minecraft/install_job.hpp"
#include "modrinth/content_install.hpp"
#include "modrinth/modpack_install.hpp"
#include "modrinth/search.hpp"
#include "records/modrinth.hpp"

namespace pellux::app {
namespace {

// A modpack's game install reports on the game's own event, beside the pack's.
Status install_job(const records::MinecraftInstance& instance, const jobs::Job& pack_job) {
  return minecraft::install_version_and_loader(pack_job.under(minecraft::kProgressEvent), instance);
}

modrinth::InstallEnv install_env() {
  modrinth::InstallEnv env;
  env.job = new_job(modrinth::kProgressEvent);
  env.schedule = [](std::chrono::milliseconds delay, std::function<void()> task) {
    run_after(delay, std::move(task));
  };
  env.install_job = install_job;
  return env;
}

}  // namespace

void cmd_search_modrinth(ReplyWith<records::ModrinthSearchResult> reply, records::ModrinthSearchInput input) {
  reply(modrinth::search_modrinth(input));
}

void cmd_install_modrinth_content(ReplyWith<records::ContentInstallResult> reply, std::string project_id, std::string project_type,
                                  std::string instance_id) {
  modrinth::install_modrinth_content(install_env(), std::move(project_id), std::move(project_type),
                                     std::move(instance_id), [reply](Result<records::ContentInstallResult> result) {
                                       reply(std::move(result));
                                     });
}

void cmd_install_modrinth_modpack(ReplyWith<records::ModpackInstallResult> reply, std::string project_id, std::optional<std::string> preferred_version,
                                  std::optional<std::string> preferred_loader) {
  modrinth::run_modpack_install(install_env(), std::move(project_id), std::move(preferred_version),
                                std::move(preferred_loader), [reply](Result<records::ModpackInstallResult> result) {
                                  reply(std::move(result));
                                });
}

}  // namespace pellux::app
