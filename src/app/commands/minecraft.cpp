// Commands of game installation and launch: each reads its arguments in order. Bodies not built yet
// answer that the function is not available when their arguments are good.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "records/loader_type.hpp"
#include "app/global_state.hpp"
#include "minecraft/loader_versions.hpp"
#include "minecraft/version_manifest.hpp"
#include "storage/settings_store.hpp"

namespace pellux::app {

// Synchronous: the Java detection of the configured runtime.
Answer cmd_detect_java(const CommandCall&) {
  auto settings = storage::load_settings();
  if (!settings) return fail(settings.error());
  return not_yet_available();
}

// Synchronous: the tail of a running game's session log.
Answer cmd_get_session_log_text(const CommandCall& call) {
  PELLUX_ARG(std::uint32_t, pid, "pid");
  return not_yet_available();
}

// The presence worker: owns the receiving end for the life of the process. Until the Discord
// client exists it only takes the messages off the channel.
void discord_presence_worker(std::shared_ptr<PresenceChannel> channel) {
  for (;;) (void)channel->receive_for(std::chrono::seconds(15));
}

Answer cmd_get_minecraft_versions(const CommandCall&) {
  return answer_record(minecraft::fetch_version_manifest());
}

Answer cmd_get_loader_versions(const CommandCall& call) {
  PELLUX_ARG(records::LoaderType, loader, "loader");
  PELLUX_ARG(std::string, minecraft_version, "minecraftVersion");
  return answer_record(minecraft::list_loader_versions(loader, minecraft_version));
}

Answer cmd_install_instance(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return not_yet_available();
}

Answer cmd_launch_instance(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return not_yet_available();
}

Answer cmd_launch_instance_with_account(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, account_id, "accountId");
  return not_yet_available();
}

}  // namespace pellux::app
