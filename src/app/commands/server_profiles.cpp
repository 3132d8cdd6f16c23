// Commands of server profiles: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "server_profiles/access_key_command.hpp"
#include "server_profiles/catalog.hpp"
#include "server_profiles/profile_status.hpp"

namespace pellux::app {

Answer cmd_get_server_catalog(const CommandCall& call) {
  PELLUX_ARG(bool, force, "force");
  return answer_record(server_profiles::load_server_catalog(force));
}

Answer cmd_add_server_access_key(const CommandCall& call) {
  PELLUX_ARG(std::string, key, "key");
  return answer_record(server_profiles::add_server_access_key_body(key));
}

Answer cmd_get_server_profile_status(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return answer_record(server_profiles::get_server_profile_status_body(profile_id));
}

Answer cmd_get_server_live_status(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return not_yet_available();
}

Answer cmd_get_direct_server_status(const CommandCall& call) {
  PELLUX_ARG(std::string, host, "host");
  PELLUX_ARG(std::optional<std::uint16_t>, port, "port");
  return not_yet_available();
}

Answer cmd_sync_server_profile(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return not_yet_available();
}

Answer cmd_repair_server_profile(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return not_yet_available();
}

Answer cmd_launch_server_profile(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return not_yet_available();
}

Answer cmd_launch_server_profile_with_account(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  PELLUX_ARG(std::string, account_id, "accountId");
  return not_yet_available();
}

Answer cmd_open_server_profile_folder(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  if (auto opened = server_profiles::open_server_profile_folder_body(profile_id); !opened) return fail(opened.error());
  return bool_json(true);
}

}  // namespace pellux::app
