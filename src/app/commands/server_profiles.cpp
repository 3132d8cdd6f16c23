// Commands of server profiles.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "minecraft/events.hpp"
#include "minecraft/install_job.hpp"
#include "minecraft/launch.hpp"
#include "records/server_status.hpp"
#include "server_profiles/access_key_command.hpp"
#include "server_profiles/catalog.hpp"
#include "server_profiles/profile_status.hpp"
#include "server_status/status_commands.hpp"
#include "server_profiles/sync.hpp"
#include "platform/opener.hpp"

namespace pellux::app {

void cmd_get_server_catalog(ReplyWith<records::ServerCatalog> reply, bool force) {
  reply(server_profiles::load_server_catalog(force));
}

void cmd_add_server_access_key(ReplyWith<records::ServerCatalog> reply, std::string key) {
  reply(server_profiles::add_server_access_key_body(key));
}

void cmd_get_server_profile_status(ReplyWith<records::ServerProfileStatus> reply, std::string profile_id) {
  reply(server_profiles::get_server_profile_status_body(profile_id));
}

namespace {

// Status probes may wait on slow servers up to their deadline: threads of their own carry them,
// so that they never hold the command workers. One per server in flight (probes of one server
// share one run), so that a healthy server never waits behind slow ones; past that, probes
// queue, each for at most about one deadline.
constexpr std::size_t kProbeWorkers = 32;

bool run_probe_task(std::function<void()> task) {
  static TaskPool& pool = new_task_pool("pellux-probe", kProbeWorkers);
  return pool.post(std::move(task));
}

}  // namespace

void cmd_get_server_live_status(ReplyWith<records::ServerLiveStatus> reply, std::string profile_id) {
  server_status::get_server_live_status_body(
      profile_id, server_profiles::find_server_profile, run_probe_task,
      [reply](Result<records::ServerLiveStatus> status) { reply(std::move(status)); });
}

void cmd_get_direct_server_status(ReplyWith<records::DirectServerStatus> reply, std::string host, std::optional<std::uint16_t> port) {
  server_status::get_direct_server_status_body(host, port, run_probe_task, [reply](records::DirectServerStatus status) {
    reply(status);
  });
}

namespace {

Result<std::uint32_t> launch_profile_game(const records::MinecraftInstance& instance,
                                          const std::optional<std::string>& account_id) {
  return minecraft::launch_game(new_job(minecraft::kProgressEvent), instance, account_id);
}

// A profile's sync, its install included, reports on the servers' own event.
jobs::Job sync_job() { return new_job(server_profiles::kProgressEvent); }

}  // namespace

void cmd_sync_server_profile(ReplyWith<records::MinecraftInstance> reply, std::string profile_id) {
  reply(server_profiles::sync_server_profile_task(sync_job(), profile_id, minecraft::install_version_and_loader));
}

void cmd_repair_server_profile(ReplyWith<records::MinecraftInstance> reply, std::string profile_id) {
  reply(server_profiles::repair_server_profile_task(sync_job(), profile_id, minecraft::install_version_and_loader));
}

void cmd_launch_server_profile(ReplyWith<records::LaunchResult> reply, std::string profile_id) {
  reply(server_profiles::sync_and_launch_server_profile(sync_job(), profile_id, std::nullopt, launch_profile_game));
}

void cmd_launch_server_profile_with_account(ReplyWith<records::LaunchResult> reply, std::string profile_id,
                                            std::string account_id) {
  reply(server_profiles::sync_and_launch_server_profile(sync_job(), profile_id, account_id, launch_profile_game));
}

void cmd_open_server_profile_folder(ReplyWith<bool> reply, std::string profile_id) {
  auto opened = server_profiles::open_server_profile_folder_body(profile_id, platform::open_path);
  if (!opened) return reply(std::move(opened).take_error());
  reply(true);
}

}  // namespace pellux::app
