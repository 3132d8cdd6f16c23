// Commands of cloud skins: each runs its body in pellux_skins and answers once.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "pellux_skins/commands.hpp"

namespace pellux::app {

void cmd_pellux_skins_login(Reply reply, std::string identifier, std::string password) {
  reply(answer_record(skins::login(identifier, password)));
}

void cmd_pellux_skins_register(Reply reply, std::string email, std::string username, std::string password) {
  reply(answer_record(skins::register_account(email, username, password)));
}

void cmd_pellux_skins_me(Reply reply) {
  reply([&]() -> Answer {
    auto user = skins::me();
    if (!user) return pellux::fail(user.error());
    return *user ? records::serialize_pellux_user_result(**user) : std::string("null");
  }());
}

void cmd_pellux_skins_logout(Reply reply) {
  reply([&]() -> Answer {
    skins::logout();
    return bool_json(true);
  }());
}

void cmd_pellux_skins_list(Reply reply) {
  reply(answer_record(skins::skins_list_request()));
}

void cmd_pellux_skins_upload(Reply reply, std::string data_base64, std::string name, std::string model) {
  reply(answer_record(skins::upload(data_base64, name, model)));
}

void cmd_pellux_skins_delete(Reply reply, std::string filename) {
  reply([&]() -> Answer {
    PELLUX_CHECK(skins::remove_skin(filename));
    return bool_json(true);
  }());
}

void cmd_pellux_skins_skin_data(Reply reply, std::string filename) {
  reply(answer_record(skins::skin_data(filename)));
}

void cmd_pellux_skins_url_data(Reply reply, std::string url) {
  reply(answer_record(skins::url_data(url)));
}

void cmd_pellux_skins_skin_folder(Reply reply, std::string filename, std::optional<std::string> folder_id) {
  reply([&]() -> Answer {
    PELLUX_CHECK(skins::skin_folder(filename, folder_id));
    return bool_json(true);
  }());
}

void cmd_pellux_skins_folders(Reply reply) {
  reply(answer_record(skins::folders()));
}

void cmd_pellux_skins_folder_create(Reply reply, std::string name) {
  reply(answer_record(skins::folder_create(name)));
}

void cmd_pellux_skins_folder_rename(Reply reply, std::string id, std::string name) {
  reply(answer_record(skins::folder_rename(id, name)));
}

void cmd_pellux_skins_folder_delete(Reply reply, std::string id) {
  reply([&]() -> Answer {
    PELLUX_CHECK(skins::folder_delete(id));
    return bool_json(true);
  }());
}

void cmd_pellux_skins_folder_cover(Reply reply, std::string id, std::string data_base64) {
  reply(answer_record(skins::folder_cover(id, data_base64)));
}

}  // namespace pellux::app
