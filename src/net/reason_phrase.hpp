#pragma once
// Standard reason phrases of HTTP status codes: ours, never the server's.
#include <string_view>

namespace pellux::net {

// The registered phrase ("Not Found" for 404), or "<unknown status code>" for a code without one.
std::string_view reason_phrase(long status);

}  // namespace pellux::net
