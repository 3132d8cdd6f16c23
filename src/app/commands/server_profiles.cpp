// Commands of server profiles: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"

namespace pellux::app {

Answer cmd_get_server_catalog(const CommandCall& call) {
  PELLUX_ARG(bool, force, "force");
  return not_yet_available();
}

Answer cmd_add_server_access_key(const CommandCall& call) {
  PELLUX_ARG(std::string, key, "key");
  return not_yet_available();
}

Answer cmd_get_server_profile_status(const CommandCall& call) {
  PELLUX_ARG(std::string, profile_id, "profileId");
  return not_yet_available();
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
  return not_yet_available();
}

}  // namespace pellux::app
