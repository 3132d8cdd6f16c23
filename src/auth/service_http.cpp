/*
 * Small HTTP helpers for the service calls: a GET and a POST that send a bearer authorization
 * header with the reply size capped at kServiceReplyCeiling, a lossy UTF-8 reading of a reply, and
 * an error text taken from a JSON reply's fields.
 */
#include "auth/service_http.hpp"

#include <utility>

#include "net/download.hpp"
#include "records/codec.hpp"
#include "util/unicode.hpp"

namespace pellux::auth {
namespace {

net::Header bearer(std::string_view token) {
  return net::Header{"authorization", "Bearer " + std::string(token), true};
}

}  // namespace

Result<net::Response> get_with_bearer(const std::string& url, std::string_view token) {
  net::Request request;
  request.url = url;
  request.headers.push_back(bearer(token));
  // send_bounded limits how much of the reply is read, to net::kServiceReplyCeiling.
  return net::send_bounded(request, net::kServiceReplyCeiling);
}

Result<net::Response> post_with_bearer(const std::string& url, std::string_view token, net::Body body) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back(bearer(token));
  request.body = std::move(body);
  return net::send_bounded(request, net::kServiceReplyCeiling);
}

// Invalid UTF-8 in the body is read lossily rather than rejected.
std::string body_text(const net::Response& response) { return util::utf8_lossy(response.body); }

std::string service_error_text(const nlohmann::json& value, std::initializer_list<std::string_view> keys,
                               std::string_view fallback) {
  if (value.is_object()) {
    // The first key that is present decides: a string gives its text, while any other type stops
    // the search. So {"error_description":null,"error":"x"} gives the fallback, not "x".
    for (std::string_view key : keys) {
      auto it = value.find(key);
      if (it == value.end()) continue;
      if (it->is_string()) return net::reply_text(it->get_ref<const std::string&>());
      break;
    }
  }
  return std::string(fallback);
}

std::string body_error_text(std::string_view body, std::initializer_list<std::string_view> keys,
                               std::string_view fallback) {
  auto value = records::parse_tree(body);
  // A body that does not parse becomes a null value, which is not an object, so the fallback text
  // is returned.
  return service_error_text(value ? *value : nlohmann::json(), keys, fallback);
}

}  // namespace pellux::auth
