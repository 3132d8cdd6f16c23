// Commands of the social service: each runs its body in social/ and answers once.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "social/attachments.hpp"
#include "social/client.hpp"
#include "social/friends.hpp"
#include "social/messages.hpp"

namespace pellux::app {
namespace {

Answer answer_true(Status status) {
  if (!status) return std::move(status).take_error();
  return bool_json(true);
}

}  // namespace

void cmd_social_login(Reply reply) { reply(answer_record(social::social_login())); }

void cmd_social_me(Reply reply, std::string uuid) { reply(answer_record(social::social_me(uuid))); }

void cmd_social_search(Reply reply, std::string uuid, std::string q) {
  reply(answer_record(social::social_search(uuid, q)));
}

void cmd_social_friends(Reply reply, std::string uuid) { reply(answer_record(social::social_friends(uuid))); }

void cmd_social_friend_request(Reply reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_request(uuid, target)));
}

void cmd_social_friend_accept(Reply reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_accept(uuid, target)));
}

void cmd_social_friend_remove(Reply reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_remove(uuid, target)));
}

void cmd_social_messages(Reply reply, std::string uuid, std::string other, std::optional<std::string> after) {
  reply(answer_record(social::social_messages(uuid, other, after)));
}

void cmd_social_send(Reply reply, std::string uuid, std::string to, std::string body) {
  reply(answer_record(social::social_send(uuid, to, body)));
}

void cmd_social_send_image(Reply reply, std::string uuid, std::string to, std::string name, std::string data_base64) {
  reply(answer_record(social::social_send_image(uuid, to, name, data_base64)));
}

void cmd_social_send_skin(Reply reply, std::string uuid, std::string to, std::string name, std::string variant,
                          std::string skin_source) {
  reply(answer_record(social::social_send_skin(uuid, to, name, variant, skin_source)));
}

void cmd_social_skin_data(Reply reply, std::string url) { reply(answer_record(social::social_skin_data(url))); }

void cmd_social_realtime_url(Reply reply, std::string uuid) {
  reply(answer_record(social::social_realtime_url(uuid)));
}

}  // namespace pellux::app
