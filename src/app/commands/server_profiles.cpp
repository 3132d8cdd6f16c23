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
#include "minecraft/install_job.hpp"
#include "minecraft/launch.hpp"
#include "records/server_status.hpp"
#include "server_profiles/access_key_command.hpp"
#include "server_profiles/catalog.hpp"
#include "server_profiles/profile_status.hpp"
#include "server_profiles/status_commands.hpp"
#include "server_profiles/sync.hpp"
#include "shell/opener.hpp"

namespace pellux::app {

void cmd_get_server_catalog(Reply reply, bool force) {
  reply(answer_record(server_profiles::load_server_catalog(force)));
}

void cmd_add_server_access_key(Reply reply, std::string key) {
  reply(answer_record(server_profiles::add_server_access_key_body(key)));
}

void cmd_get_server_profile_status(Reply reply, std::string profile_id) {
  reply(answer_record(server_profiles::get_server_profile_status_body(profile_id)));
}

namespace {

// Status probes may wait on slow servers up to their deadline: a few threads of their own carry
// them, so that they never hold the command workers; past that, probes queue.
constexpr std::size_t kProbeWorkers = 4;

bool run_probe_task(std::function<void()> task) {
  static TaskPool& pool = new_task_pool("pellux-probe", kProbeWorkers);
  return pool.post(std::move(task));
}

}  // namespace

void cmd_get_server_live_status(Reply reply, std::string profile_id) {
  server_profiles::get_server_live_status_body(
      profile_id, server_profiles::find_server_profile, run_probe_task,
      [reply](Result<records::ServerLiveStatus> status) { reply(answer_record(std::move(status))); });
}

void cmd_get_direct_server_status(Reply reply, std::string host, std::optional<std::uint16_t> port) {
  server_profiles::get_direct_server_status_body(host, port, run_probe_task, [reply](records::DirectServerStatus status) {
    reply(records::serialize_direct_server_status(status));
  });
}

namespace {

Result<std::uint32_t> launch_profile_game(const records::MinecraftInstance& instance,
                                          const std::optional<std::string>& account_id) {
  return minecraft::launch_game(event_sink(), instance, account_id);
}

}  // namespace

void cmd_sync_server_profile(Reply reply, std::string profile_id) {
  reply(answer_record(
      server_profiles::sync_server_profile_task(event_sink(), profile_id, minecraft::install_version_and_loader)));
}

void cmd_repair_server_profile(Reply reply, std::string profile_id) {
  reply(answer_record(
      server_profiles::repair_server_profile_task(event_sink(), profile_id, minecraft::install_version_and_loader)));
}

void cmd_launch_server_profile(Reply reply, std::string profile_id) {
  reply(answer_record(
      server_profiles::sync_and_launch_server_profile(event_sink(), profile_id, std::nullopt, launch_profile_game)));
}

void cmd_launch_server_profile_with_account(Reply reply, std::string profile_id, std::string account_id) {
  reply(answer_record(
      server_profiles::sync_and_launch_server_profile(event_sink(), profile_id, account_id, launch_profile_game)));
}

void cmd_open_server_profile_folder(Reply reply, std::string profile_id) {
  auto opened = server_profiles::open_server_profile_folder_body(profile_id, shell::open_path);
  reply(opened ? Answer(bool_json(true)) : Answer(std::move(opened).take_error()));
}

}  // namespace pellux::app
