#pragma once
// Request helpers shared by the sign-in, the services chain and the profile skins.
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http.hpp"
#include "util/result.hpp"

namespace pellux::auth {

// A GET carrying only `authorization: Bearer <token>` (secret: never sent to another origin). Both
// helpers hold the reply to the ceiling of service replies.
Result<net::Response> get_with_bearer(const std::string& url, std::string_view token);
// The same header on a request with a body.
Result<net::Response> post_with_bearer(const std::string& url, std::string_view token, net::Body body);

// The body as UTF-8 text, each invalid sequence replaced.
std::string body_text(const net::Response& response);

// An error text from a service's JSON error body: the first of `keys` present decides; when its
// value is a JSON text that text is the answer (even empty), else (or with none present, or a
// body that is no JSON object) `fallback`.
std::string body_error_text(std::string_view body, std::initializer_list<std::string_view> keys,
                               std::string_view fallback);
std::string service_error_text(const nlohmann::json& value, std::initializer_list<std::string_view> keys,
                               std::string_view fallback);

}  // namespace pellux::auth
