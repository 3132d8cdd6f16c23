// Commands of server profiles: each reads its arguments in order. Bodies not built yet answer,
// after their arguments, that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "records/server_status.hpp"
#include "server_profiles/status_commands.hpp"

namespace pellux::app {

namespace {

// The catalog client is not built yet: every profile lookup answers that it is not available.
Result<records::ServerProfile> find_server_profile_not_built(const std::string&) { return fail(kNotYetText); }

}  // namespace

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
  return answer_record(server_profiles::get_server_live_status_body(profile_id, find_server_profile_not_built));
}

Answer cmd_get_direct_server_status(const CommandCall& call) {
  PELLUX_ARG(std::string, host, "host");
  PELLUX_ARG(std::optional<std::uint16_t>, port, "port");
  return records::serialize_direct_server_status(server_profiles::get_direct_server_status_body(host, port));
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
