// Commands of cloud skins: each runs its body in pellux_skins and answers once.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "pellux_skins/commands.hpp"

namespace pellux::app {

// Each command here hands its arguments to the body in skins and passes the body's Result to reply
// unchanged, so an error from the body becomes the command's error answer and reply is called
// once.
void cmd_pellux_skins_login(ReplyWith<records::PelluxUser> reply, std::string identifier, std::string password) {
  reply(skins::login(identifier, password));
}

void cmd_pellux_skins_register(ReplyWith<records::PelluxUser> reply, std::string email, std::string username, std::string password) {
  reply(skins::register_account(email, username, password));
}

void cmd_pellux_skins_me(ReplyWith<OptPelluxUser> reply) {
  reply(skins::me());
}

// skins::logout yields no result, so the immediately invoked lambda builds a Result<bool> of true
// once it returns, giving the reply the same shape as the other bool commands.
void cmd_pellux_skins_logout(ReplyWith<bool> reply) {
  reply([&]() -> Result<bool> {
    skins::logout();
    return true;
  }());
}

void cmd_pellux_skins_list(ReplyWith<CloudSkinList> reply) {
  reply(skins::skins_list_request());
}

void cmd_pellux_skins_upload(ReplyWith<records::CloudSkin> reply, std::string data_base64, std::string name, std::string model) {
  reply(skins::upload(data_base64, name, model));
}

// A return made by the check exits the lambda, not this command, so reply is still called once,
// with either the check's failure or true.
void cmd_pellux_skins_delete(ReplyWith<bool> reply, std::string filename) {
  reply([&]() -> Result<bool> {
    PELLUX_CHECK(skins::remove_skin(filename));
    return true;
  }());
}

void cmd_pellux_skins_skin_data(ReplyWith<Text> reply, std::string filename) {
  reply(skins::skin_data(filename));
}

void cmd_pellux_skins_url_data(ReplyWith<Text> reply, std::string url) {
  reply(skins::url_data(url));
}

// An empty folder_id is forwarded to skins::skin_folder as it came; the reply follows the same
// check-then-true pattern as delete.
void cmd_pellux_skins_skin_folder(ReplyWith<bool> reply, std::string filename, std::optional<std::string> folder_id) {
  reply([&]() -> Result<bool> {
    PELLUX_CHECK(skins::skin_folder(filename, folder_id));
    return true;
  }());
}

void cmd_pellux_skins_folders(ReplyWith<CloudFolderList> reply) {
  reply(skins::folders());
}

void cmd_pellux_skins_folder_create(ReplyWith<records::CloudFolder> reply, std::string name) {
  reply(skins::folder_create(name));
}

void cmd_pellux_skins_folder_rename(ReplyWith<records::CloudFolder> reply, std::string id, std::string name) {
  reply(skins::folder_rename(id, name));
}

// Same pattern as delete: the check's early return leaves the lambda, so reply gets its error, or
// true once folder_delete succeeds.
void cmd_pellux_skins_folder_delete(ReplyWith<bool> reply, std::string id) {
  reply([&]() -> Result<bool> {
    PELLUX_CHECK(skins::folder_delete(id));
    return true;
  }());
}

void cmd_pellux_skins_folder_cover(ReplyWith<records::CloudFolder> reply, std::string id, std::string data_base64) {
  reply(skins::folder_cover(id, data_base64));
}

}  // namespace pellux::app
