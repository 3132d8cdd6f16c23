// Commands of Modrinth content. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "records/modrinth.hpp"

namespace pellux::app {

void cmd_search_modrinth(Reply reply, records::ModrinthSearchInput) { reply(not_yet_available()); }

void cmd_install_modrinth_content(Reply reply, std::string, std::string, std::string) { reply(not_yet_available()); }

void cmd_install_modrinth_modpack(Reply reply, std::string, std::optional<std::string>, std::optional<std::string>) {
  reply(not_yet_available());
}

}  // namespace pellux::app
