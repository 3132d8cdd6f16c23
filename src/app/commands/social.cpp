// Commands of the social service: each runs its body in social/ and answers once.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/social_pictures.hpp"
#include "social/attachments.hpp"
#include "social/client.hpp"
#include "social/friends.hpp"
#include "social/messages.hpp"

namespace pellux::app {
namespace {

// Converts a Status into the Result<bool> that bool replies take: on failure the error is moved
// out of the status and returned, otherwise the answer is true. The friend request, accept and
// remove commands use it because their bodies return only a Status.
Result<bool> answer_true(Status status) {
  if (!status) return std::move(status).take_error();
  return true;
}

}  // namespace

// Takes no argument; every other social command here passes the caller's uuid to its body.
void cmd_social_login(ReplyWith<records::SocialUser> reply) { reply(social::social_login()); }

void cmd_social_me(ReplyWith<records::SocialUser> reply, std::string uuid) { reply(social::social_me(uuid)); }

void cmd_social_search(ReplyWith<SocialUserList> reply, std::string uuid, std::string q) {
  reply(social::social_search(uuid, q));
}

void cmd_social_friends(ReplyWith<FriendList> reply, std::string uuid) { reply(social::social_friends(uuid)); }

// The reply carries no data on success, only true from answer_true, so the caller learns only that
// the request went through.
void cmd_social_friend_request(ReplyWith<bool> reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_request(uuid, target)));
}

void cmd_social_friend_accept(ReplyWith<bool> reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_accept(uuid, target)));
}

void cmd_social_friend_remove(ReplyWith<bool> reply, std::string uuid, std::string target) {
  reply(answer_true(social::social_friend_remove(uuid, target)));
}

// An empty after is forwarded to social_messages unchanged; the command itself applies no default.
void cmd_social_messages(ReplyWith<MessageList> reply, std::string uuid, std::string other, std::optional<std::string> after) {
  reply(social::social_messages(uuid, other, after));
}

void cmd_social_send(ReplyWith<records::SocialMessage> reply, std::string uuid, std::string to, std::string body) {
  reply(social::social_send(uuid, to, body));
}

void cmd_social_send_image(ReplyWith<records::SocialMessage> reply, std::string uuid, std::string to, std::string name, std::string data_base64) {
  reply(social::social_send_image(uuid, to, name, data_base64));
}

void cmd_social_send_skin(ReplyWith<records::SocialMessage> reply, std::string uuid, std::string to, std::string name, std::string variant,
                          std::string skin_source) {
  reply(social::social_send_skin(uuid, to, name, variant, skin_source));
}

void cmd_social_skin_data(ReplyWith<Text> reply, std::string url) { reply(social::social_skin_data(url)); }

// Unlike its neighbours, this body is the app's social_picture_address rather than one in social,
// though it still answers its Result once.
void cmd_social_image_address(ReplyWith<Text> reply, std::string url) { reply(social_picture_address(url)); }

// Answers with the Text that social_realtime_url returns for this uuid, or with its error.
void cmd_social_realtime_url(ReplyWith<Text> reply, std::string uuid) {
  reply(social::social_realtime_url(uuid));
}

}  // namespace pellux::app
