// Commands of Microsoft accounts: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"

namespace pellux::app {

Answer cmd_login_microsoft(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_refresh_account(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return not_yet_available();
}

Answer cmd_list_minecraft_skins(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_apply_minecraft_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, skin_id, "skinId");
  PELLUX_ARG(std::string, url, "url");
  PELLUX_ARG(std::string, variant, "variant");
  return not_yet_available();
}

Answer cmd_upload_minecraft_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  PELLUX_ARG(std::string, variant, "variant");
  PELLUX_ARG(std::optional<std::string>, name, "name");
  return not_yet_available();
}

}  // namespace pellux::app
