#pragma once
// Profile, player search and friendships: one action each, nothing kept between calls. Replies
// are read into their records, so members the records don't know never reach the page.
#include <string_view>
#include <vector>

#include "records/social.hpp"
#include "util/result.hpp"

namespace pellux::social {

Result<records::SocialUser> social_me(std::string_view uuid);
// `q` goes out byte for byte; the service's order is kept.
Result<std::vector<records::SocialUser>> social_search(std::string_view uuid, std::string_view q);
Result<std::vector<records::FriendEntry>> social_friends(std::string_view uuid);

// The reply's data is not read: any accepted reply is a success.
Status social_friend_request(std::string_view uuid, std::string_view target);
Status social_friend_accept(std::string_view uuid, std::string_view target);
Status social_friend_remove(std::string_view uuid, std::string_view target);

}  // namespace pellux::social
