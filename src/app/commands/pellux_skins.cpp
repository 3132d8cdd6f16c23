// Commands of cloud skins: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"

namespace pellux::app {

Answer cmd_pellux_skins_login(const CommandCall& call) {
  PELLUX_ARG(std::string, identifier, "identifier");
  PELLUX_ARG(std::string, password, "password");
  return not_yet_available();
}

Answer cmd_pellux_skins_register(const CommandCall& call) {
  PELLUX_ARG(std::string, email, "email");
  PELLUX_ARG(std::string, username, "username");
  PELLUX_ARG(std::string, password, "password");
  return not_yet_available();
}

Answer cmd_pellux_skins_me(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_pellux_skins_logout(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_pellux_skins_list(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_pellux_skins_upload(const CommandCall& call) {
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  PELLUX_ARG(std::string, name, "name");
  PELLUX_ARG(std::string, model, "model");
  return not_yet_available();
}

Answer cmd_pellux_skins_delete(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  return not_yet_available();
}

Answer cmd_pellux_skins_skin_data(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  return not_yet_available();
}

Answer cmd_pellux_skins_url_data(const CommandCall& call) {
  PELLUX_ARG(std::string, url, "url");
  return not_yet_available();
}

Answer cmd_pellux_skins_skin_folder(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  PELLUX_ARG(std::optional<std::string>, folder_id, "folderId");
  return not_yet_available();
}

Answer cmd_pellux_skins_folders(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_pellux_skins_folder_create(const CommandCall& call) {
  PELLUX_ARG(std::string, name, "name");
  return not_yet_available();
}

Answer cmd_pellux_skins_folder_rename(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, name, "name");
  return not_yet_available();
}

Answer cmd_pellux_skins_folder_delete(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return not_yet_available();
}

Answer cmd_pellux_skins_folder_cover(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  return not_yet_available();
}

}  // namespace pellux::app
