// Commands of Microsoft accounts. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"

namespace pellux::app {

void cmd_login_microsoft(Reply reply) { reply(not_yet_available()); }

void cmd_refresh_account(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_list_minecraft_skins(Reply reply) { reply(not_yet_available()); }

void cmd_apply_minecraft_skin(Reply reply, std::string, std::string, std::string) { reply(not_yet_available()); }

void cmd_upload_minecraft_skin(Reply reply, std::string, std::string, std::optional<std::string>) {
  reply(not_yet_available());
}

}  // namespace pellux::app
