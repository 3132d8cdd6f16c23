/*
 * Talks to the social service on behalf of a Minecraft account. social_login exchanges a fresh
 * Minecraft access token for a session token and stores it per account UUID, then publishes the
 * account's end-to-end public key. social_api_request loads that stored token for each action,
 * sends it in two secret headers and unwraps the reply through read_social_reply. Token copies are
 * wiped as soon as each step no longer needs them, and logs carry only token lengths.
 */
#include "social/client.hpp"

#include <optional>
#include <utility>

#include "auth/accounts.hpp"
#include "net/base_urls.hpp"
#include "net/download.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "social/credentials.hpp"
#include "social/e2ee_keys.hpp"
#include "social/log.hpp"

namespace pellux::social {
namespace {

Result<net::Request> json_post(std::string_view path, const nlohmann::json& body) {
  net::Request request;
  request.method = "POST";
  request.url = net::service_url(net::Service::Social, path);
  try {
    // A body that nlohmann cannot serialise becomes an Invalid error instead of an exception.
    request.body = net::json_body(body);
  } catch (const nlohmann::json::exception& error) {
    return fail(ErrorKind::Invalid, error.what());
  }
  return request;
}

// The request's copies of the token go as soon as it is sent.
void wipe_secret_headers(net::Request& request) {
  for (net::Header& header : request.headers) {
    if (header.secret) wipe(header.value);
  }
}

}  // namespace

Result<nlohmann::json> read_social_reply(const net::Response& response, std::string_view refused_text) {
  auto reply = records::parse_tree(response.body);
  if (!reply) {
    return fail(ErrorKind::Invalid, "Réponse Pellux Social invalide (" + net::status_text(response.status) +
                                        "): " + net::reply_text(response.body));
  }
  // Valid JSON that is not an object, e.g. an array, fails with the caller's refusal text.
  if (!reply->is_object()) return fail(ErrorKind::Network, std::string(refused_text));
  auto ok = reply->find("ok");
  // Success needs both an HTTP success status and "ok" exactly true: {"ok":1}, or HTTP 500 with
  // {"ok":true}, falls through to the error checks. A missing "data" yields JSON null.
  if (response.success() && ok != reply->end() && ok->is_boolean() && ok->get<bool>()) {
    auto data = reply->find("data");
    return data == reply->end() ? nlohmann::json(nullptr) : *data;
  }
  auto error = reply->find("error");
  if (error != reply->end() && error->is_string()) {
    return fail(ErrorKind::Network, net::reply_text(error->get_ref<const std::string&>()));
  }
  return fail(ErrorKind::Network, std::string(refused_text));
}

Result<std::string> load_social_session(std::string_view uuid) {
  auto token = read_entry(social_session_entry(uuid));
  if (token) return token;
  // A locked session is there: "absent, sign in again" would be wrong, so it keeps its own text.
  if (token.kind() == ErrorKind::Locked) return token;
  // The store cannot even address an entry with a NUL: its own text, as for a failed open.
  if (uuid.find('\0') != std::string_view::npos) return token;
  // Any other read failure becomes NotFound with the missing-session text.
  return fail(ErrorKind::NotFound, std::string(kSessionMissingText));
}

Status store_social_session(std::string_view uuid, std::string_view token) {
  return write_entry(social_session_entry(uuid), token);
}

Result<nlohmann::json> social_api_request(std::string_view uuid, std::string_view action,
                                          const nlohmann::json& data) {
  log_line("API action=" + std::string(action) + " uuid=" + std::string(uuid));
  auto token = load_social_session(uuid);
  if (!token) {
    log_line("session locale absente: " + token.error());
    return std::move(token).take_error();
  }
  log_line("session locale trouvée (token masqué, len=" + std::to_string(token->size()) + ")");

  nlohmann::json body = {{"action", action}, {"data", data}};
  PELLUX_TRY(net::Request request, json_post(kActionPath, body));
  request.headers.push_back({"X-Pellux-Social-Token", *token, true});
  request.headers.push_back({"Authorization", "Bearer " + *token, true});
  // The loaded token is wiped once copied into the headers. The headers' copies are wiped right
  // after sending, before the response is checked, so a failed send wipes them too.
  wipe(*token);
  auto response = net::send_bounded(request, net::kServiceReplyCeiling);
  wipe_secret_headers(request);
  if (!response) return std::move(response).take_error();

  log_line("action=" + std::string(action) + " HTTP " + net::status_text(response->status));
  return read_social_reply(*response, kActionRefusedText);
}

Result<records::SocialUser> social_login() {
  PELLUX_TRY(auto account, auth::get_active_account_fresh());
  if (!account) return fail(ErrorKind::NotFound, std::string(kNoAccountText));
  const std::string& uuid = account->uuid;
  log_line("=== LOGIN START === username=" + account->username + " uuid=" + uuid +
           " minecraft_token_present=" + (account->access_token.empty() ? "false" : "true") +
           " minecraft_token_len=" + std::to_string(account->access_token.size()));

  nlohmann::json body = {{"minecraftAccessToken", account->access_token}};
  // Each copy of the Minecraft token is wiped as soon as the next holder exists: the account's,
  // then the JSON body's after json_post, then the request body after sending.
  wipe(account->access_token);
  auto request = json_post(kSignInPath, body);
  wipe(body["minecraftAccessToken"].get_ref<std::string&>());
  if (!request) return std::move(request).take_error();
  auto response = net::send_bounded(*request, net::kServiceReplyCeiling);
  wipe(request->body->bytes);
  if (!response) return std::move(response).take_error();
  log_line("auth HTTP " + net::status_text(response->status) + " (body masqué)");

  auto data = read_social_reply(*response, kSignInRefusedText);
  // The raw reply is wiped after parsing; `data` keeps the parsed copy, whose token string is
  // wiped in place after storing.
  wipe(response->body);
  if (!data) return std::move(data).take_error();
  auto token = data->is_object() ? data->find("token") : data->end();
  if (token == data->end() || !token->is_string()) return fail(ErrorKind::Network, std::string(kTokenMissingText));
  std::string& session = token->get_ref<std::string&>();
  log_line("auth OK, session reçue (token masqué, len=" + std::to_string(session.size()) + ")");
  Status stored = log_social_credential_error(store_social_session(uuid, session));
  wipe(session);
  // The store result is held until the session string is wiped, so a store failure still leaves no
  // copy in `data`.
  PELLUX_CHECK(std::move(stored));
  log_line("session enregistrée dans Credential Manager");

  // From here on the stored session stays, whatever fails.
  std::string public_key;
  {
    // The private key lives only in this block and is gone before the publishing request is sent.
    PELLUX_TRY(SecretKey own_key, load_local_e2ee_key(uuid));
    PELLUX_TRY(public_key, e2ee_public_key_base64(own_key));
  }
  PELLUX_CHECK(social_api_request(uuid, "e2ee_key_set", {{"publicKey", public_key}}));

  auto user = data->is_object() ? data->find("user") : data->end();
  // A reply without "user" decodes from JSON null.
  return records::from_tree<records::SocialUser>(user == data->end() ? nlohmann::json(nullptr) : *user);
}

Result<std::string> social_realtime_url(std::string_view uuid) {
  PELLUX_TRY(nlohmann::json data, social_api_request(uuid, "realtime_ticket", nlohmann::json::object()));
  auto ticket = data.is_object() ? data.find("ticket") : data.end();
  if (ticket == data.end() || !ticket->is_string()) return fail(ErrorKind::Network, std::string(kTicketMissingText));
  // Joined as text: the ticket goes in exactly as received.
  return net::base_url(net::Service::Social) + std::string(kEventsPath) + "?ticket=" + ticket->get<std::string>();
}

}  // namespace pellux::social
