// Commands of server profiles. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"

namespace pellux::app {

void cmd_get_server_catalog(Reply reply, bool) { reply(not_yet_available()); }

void cmd_add_server_access_key(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_get_server_profile_status(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_get_server_live_status(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_get_direct_server_status(Reply reply, std::string, std::optional<std::uint16_t>) {
  reply(not_yet_available());
}

void cmd_sync_server_profile(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_repair_server_profile(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_launch_server_profile(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_launch_server_profile_with_account(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_open_server_profile_folder(Reply reply, std::string) { reply(not_yet_available()); }

}  // namespace pellux::app
