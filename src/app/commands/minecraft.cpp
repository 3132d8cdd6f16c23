// Commands of game installation and launch.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/emit.hpp"
#include "app/global_state.hpp"
#include "records/loader_type.hpp"
#include "minecraft/events.hpp"
#include "minecraft/install_job.hpp"
#include "minecraft/java_runtime.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/loader_versions.hpp"
#include "minecraft/version_manifest.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"
#include "app/setup.hpp"
#include "minecraft/presence.hpp"
#include "minecraft/session.hpp"

namespace pellux::app {

// Synchronous: any Java on the machine, the configured one first. Each probe is bounded, so the
// wait stays short.
Result<records::JavaDetection> cmd_detect_java() {
  PELLUX_TRY(auto settings, storage::load_settings());
  return minecraft::detect_java_runtimes(settings.javaPath);
}

// Synchronous: the tail of a game's session log, also after the game ended.
Result<Text> cmd_get_session_log_text(std::uint32_t pid) { return minecraft::read_session_log_tail(pid); }

// The Discord presence: owns the receiving end until the channel closes (at exit).
void discord_presence_worker(std::shared_ptr<minecraft::PresenceChannel> channel) {
  minecraft::discord_presence_worker(std::move(channel));
}

void cmd_get_minecraft_versions(ReplyWith<GameVersionList> reply) { reply(minecraft::fetch_version_manifest()); }

void cmd_get_loader_versions(ReplyWith<LoaderVersionList> reply, records::LoaderType loader, std::string minecraft_version) {
  reply(minecraft::list_loader_versions(loader, minecraft_version));
}

void cmd_install_instance(ReplyWith<bool> reply, std::string id) {
  auto instance = storage::get_instance(id);
  if (!instance) return reply(std::move(instance).take_error());
  Status installed = minecraft::install_version_and_loader(new_job(minecraft::kProgressEvent), *instance);
  if (!installed) return reply(std::move(installed).take_error());
  reply(true);
}

namespace {

void launch_and_reply(const ReplyWith<records::LaunchResult>& reply, const std::string& id, const std::optional<std::string>& account_id) {
  auto instance = storage::get_instance(id);
  if (!instance) return reply(std::move(instance).take_error());
  auto pid = minecraft::launch_game(new_job(minecraft::kProgressEvent), *instance, account_id);
  if (!pid) return reply(std::move(pid).take_error());
  reply(records::LaunchResult{*pid});
}

}  // namespace

void cmd_launch_instance(ReplyWith<records::LaunchResult> reply, std::string id) { launch_and_reply(reply, id, std::nullopt); }

void cmd_launch_instance_with_account(ReplyWith<records::LaunchResult> reply, std::string id, std::string account_id) {
  launch_and_reply(reply, id, account_id);
}

}  // namespace pellux::app
