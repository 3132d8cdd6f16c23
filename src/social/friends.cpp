/*
 * Exposes the profile, search and friendship actions as thin wrappers over social_api_request.
 * Reading actions turn the reply's data into typed records; friendship changes only report whether
 * the service accepted the call.
 */
#include "social/friends.hpp"

#include <string>

#include "records/codec.hpp"
#include "social/client.hpp"

namespace pellux::social {
namespace {

template <class T>
Result<T> read_action(std::string_view uuid, std::string_view action, const nlohmann::json& data) {
  // A transport failure or a service refusal returns before any parsing; a null data value is
  // handed to from_tree as it is.
  PELLUX_TRY(nlohmann::json reply, social_api_request(uuid, action, data));
  return records::from_tree<T>(reply);
}

Status friend_action(std::string_view uuid, std::string_view action, std::string_view target) {
  // The reply's data is discarded, so every accepted reply counts as success.
  PELLUX_CHECK(social_api_request(uuid, action, {{"targetUuid", target}}));
  return {};
}

}  // namespace

Result<records::SocialUser> social_me(std::string_view uuid) {
  // The action takes no arguments, so an empty object is sent as its data.
  return read_action<records::SocialUser>(uuid, "me", nlohmann::json::object());
}

Result<std::vector<records::SocialUser>> social_search(std::string_view uuid, std::string_view q) {
  return read_action<std::vector<records::SocialUser>>(uuid, "search", {{"q", q}});
}

Result<std::vector<records::FriendEntry>> social_friends(std::string_view uuid) {
  return read_action<std::vector<records::FriendEntry>>(uuid, "friends", nlohmann::json::object());
}

Status social_friend_request(std::string_view uuid, std::string_view target) {
  return friend_action(uuid, "friend_request", target);
}

Status social_friend_accept(std::string_view uuid, std::string_view target) {
  return friend_action(uuid, "friend_accept", target);
}

Status social_friend_remove(std::string_view uuid, std::string_view target) {
  return friend_action(uuid, "friend_remove", target);
}

}  // namespace pellux::social
