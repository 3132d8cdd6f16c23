// Commands of cloud skins. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"

namespace pellux::app {

void cmd_pellux_skins_login(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_register(Reply reply, std::string, std::string, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_me(Reply reply) { reply(not_yet_available()); }

void cmd_pellux_skins_logout(Reply reply) { reply(not_yet_available()); }

void cmd_pellux_skins_list(Reply reply) { reply(not_yet_available()); }

void cmd_pellux_skins_upload(Reply reply, std::string, std::string, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_delete(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_skin_data(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_url_data(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_skin_folder(Reply reply, std::string, std::optional<std::string>) { reply(not_yet_available()); }

void cmd_pellux_skins_folders(Reply reply) { reply(not_yet_available()); }

void cmd_pellux_skins_folder_create(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_folder_rename(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_folder_delete(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_pellux_skins_folder_cover(Reply reply, std::string, std::string) { reply(not_yet_available()); }

}  // namespace pellux::app
