#pragma once
// A friend's picture reaches the page at an address of the application scheme, which the page's
// picture worker fetches: its bytes never become text on the page's main thread, where the data
// URLs of a conversation's pictures stayed in the web process long after the player left it.
#include <string>
#include <string_view>

#include "platform/windows.hpp"
#include "util/result.hpp"

namespace pellux::app {

inline constexpr std::string_view kSocialPicturePath = "/social-picture";

// Reads a friend's picture with every check of social::social_picture and keeps it for the
// page's fetch; answers its address ("pellux://localhost/social-picture?url=...").
Result<std::string> social_picture_address(std::string_view url);

// A request of the application scheme for a picture's address: answered later, off the main thread,
// with the bytes kept (read again with the same checks once no longer kept), or with the refusal's
// text under status 502. False, untouched, for any other path.
bool serve_social_picture(std::string_view path_and_query, platform::SchemeAnswer answer);

}  // namespace pellux::app
