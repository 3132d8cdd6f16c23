// Commands of the social service. The bodies are not built yet: a call whose
// arguments read answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"

namespace pellux::app {

void cmd_social_login(Reply reply) { reply(not_yet_available()); }

void cmd_social_me(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_social_search(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_social_friends(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_social_friend_request(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_social_friend_accept(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_social_friend_remove(Reply reply, std::string, std::string) { reply(not_yet_available()); }

void cmd_social_messages(Reply reply, std::string, std::string, std::optional<std::string>) {
  reply(not_yet_available());
}

void cmd_social_send(Reply reply, std::string, std::string, std::string) { reply(not_yet_available()); }

void cmd_social_send_image(Reply reply, std::string, std::string, std::string, std::string) {
  reply(not_yet_available());
}

void cmd_social_send_skin(Reply reply, std::string, std::string, std::string, std::string, std::string) {
  reply(not_yet_available());
}

void cmd_social_skin_data(Reply reply, std::string) { reply(not_yet_available()); }

void cmd_social_realtime_url(Reply reply, std::string) { reply(not_yet_available()); }

}  // namespace pellux::app
