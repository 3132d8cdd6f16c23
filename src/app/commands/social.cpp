// Commands of social service: each reads its arguments in order. The bodies are not built yet,
// so a call with good arguments answers that the function is not available.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"

namespace pellux::app {

Answer cmd_social_login(const CommandCall&) {
  return not_yet_available();
}

Answer cmd_social_me(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  return not_yet_available();
}

Answer cmd_social_search(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, q, "q");
  return not_yet_available();
}

Answer cmd_social_friends(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  return not_yet_available();
}

Answer cmd_social_friend_request(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, target, "target");
  return not_yet_available();
}

Answer cmd_social_friend_accept(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, target, "target");
  return not_yet_available();
}

Answer cmd_social_friend_remove(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, target, "target");
  return not_yet_available();
}

Answer cmd_social_messages(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, other, "other");
  PELLUX_ARG(std::optional<std::string>, after, "after");
  return not_yet_available();
}

Answer cmd_social_send(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, to, "to");
  PELLUX_ARG(std::string, body, "body");
  return not_yet_available();
}

Answer cmd_social_send_image(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, to, "to");
  PELLUX_ARG(std::string, name, "name");
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  return not_yet_available();
}

Answer cmd_social_send_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  PELLUX_ARG(std::string, to, "to");
  PELLUX_ARG(std::string, name, "name");
  PELLUX_ARG(std::string, variant, "variant");
  PELLUX_ARG(std::string, skin_source, "skinSource");
  return not_yet_available();
}

Answer cmd_social_skin_data(const CommandCall& call) {
  PELLUX_ARG(std::string, url, "url");
  return not_yet_available();
}

Answer cmd_social_realtime_url(const CommandCall& call) {
  PELLUX_ARG(std::string, uuid, "uuid");
  return not_yet_available();
}

}  // namespace pellux::app
