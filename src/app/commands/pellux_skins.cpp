// Commands of cloud skins: each reads its arguments in order, then runs its body in pellux_skins.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "pellux_skins/commands.hpp"

namespace pellux::app {

Answer cmd_pellux_skins_login(const CommandCall& call) {
  PELLUX_ARG(std::string, identifier, "identifier");
  PELLUX_ARG(std::string, password, "password");
  return answer_record(skins::login(identifier, password));
}

Answer cmd_pellux_skins_register(const CommandCall& call) {
  PELLUX_ARG(std::string, email, "email");
  PELLUX_ARG(std::string, username, "username");
  PELLUX_ARG(std::string, password, "password");
  return answer_record(skins::register_account(email, username, password));
}

Answer cmd_pellux_skins_me(const CommandCall&) {
  auto user = skins::me();
  if (!user) return pellux::fail(user.error());
  return *user ? records::serialize_pellux_user_result(**user) : std::string("null");
}

Answer cmd_pellux_skins_logout(const CommandCall&) {
  skins::logout();
  return bool_json(true);
}

Answer cmd_pellux_skins_list(const CommandCall&) {
  return answer_record(skins::skins_list_request());
}

Answer cmd_pellux_skins_upload(const CommandCall& call) {
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  PELLUX_ARG(std::string, name, "name");
  PELLUX_ARG(std::string, model, "model");
  return answer_record(skins::upload(data_base64, name, model));
}

Answer cmd_pellux_skins_delete(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  PELLUX_CHECK(skins::remove_skin(filename));
  return bool_json(true);
}

Answer cmd_pellux_skins_skin_data(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  return answer_record(skins::skin_data(filename));
}

Answer cmd_pellux_skins_url_data(const CommandCall& call) {
  PELLUX_ARG(std::string, url, "url");
  return answer_record(skins::url_data(url));
}

Answer cmd_pellux_skins_skin_folder(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  PELLUX_ARG(std::optional<std::string>, folder_id, "folderId");
  PELLUX_CHECK(skins::skin_folder(filename, folder_id));
  return bool_json(true);
}

Answer cmd_pellux_skins_folders(const CommandCall&) {
  return answer_record(skins::folders());
}

Answer cmd_pellux_skins_folder_create(const CommandCall& call) {
  PELLUX_ARG(std::string, name, "name");
  return answer_record(skins::folder_create(name));
}

Answer cmd_pellux_skins_folder_rename(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, name, "name");
  return answer_record(skins::folder_rename(id, name));
}

Answer cmd_pellux_skins_folder_delete(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_CHECK(skins::folder_delete(id));
  return bool_json(true);
}

Answer cmd_pellux_skins_folder_cover(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  return answer_record(skins::folder_cover(id, data_base64));
}

}  // namespace pellux::app
