// Commands of Microsoft accounts: each reads its arguments in order, then runs its body in auth/.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "app/sign_in_window.hpp"
#include "auth/accounts.hpp"
#include "auth/microsoft_sign_in.hpp"
#include "auth/profile_skins.hpp"

namespace pellux::app {

// Holds its worker while the player signs in (see auth/microsoft_sign_in.hpp for the split form).
Answer cmd_login_microsoft(const CommandCall&) {
  return answer_record(auth::login_microsoft(shell_sign_in_windows()));
}

Answer cmd_refresh_account(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(auth::refresh_microsoft_account(id));
}

Answer cmd_list_minecraft_skins(const CommandCall&) {
  return answer_record(auth::fetch_active_minecraft_profile());
}

Answer cmd_apply_minecraft_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, skin_id, "skinId");
  PELLUX_ARG(std::string, url, "url");
  PELLUX_ARG(std::string, variant, "variant");
  return answer_record(auth::apply_minecraft_skin(url, variant));
}

Answer cmd_upload_minecraft_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  PELLUX_ARG(std::string, variant, "variant");
  PELLUX_ARG(std::optional<std::string>, name, "name");
  return answer_record(auth::upload_minecraft_skin(data_base64, variant, name));
}

}  // namespace pellux::app
