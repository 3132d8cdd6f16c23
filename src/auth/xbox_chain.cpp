#include "auth/xbox_chain.hpp"

#include <utility>

#include "auth/service_http.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"

namespace pellux::auth {
namespace {

// POST of a compact JSON body (keys sorted) with `accept` and, when asked, the contract version;
// a 2xx body decodes as the reply record, any other status gives the body's error text.
template <class Record>
Result<Record> xbox_services_post_json(const std::string& url, const nlohmann::json& body,
                                       bool contract_version) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back({"accept", "application/json"});
  if (contract_version) request.headers.push_back({"x-xbl-contract-version", "1"});
  request.body = net::json_body(body);
  PELLUX_TRY(auto response, net::send(request));
  std::string text = body_text(response);
  if (response.success()) return records::from_text<Record>(text);
  return fail(ErrorKind::Network, body_error_text(text, {"errorMessage", "Message", "error"}, kServiceErrorText));
}

// The last claims entry, or none.
const records::Xui* last_xui(const records::XboxToken& token) {
  if (!token.DisplayClaims || !token.DisplayClaims->xui || token.DisplayClaims->xui->empty()) return nullptr;
  return &token.DisplayClaims->xui->back();
}

Result<records::McProfile> fetch_profile(std::string_view minecraft_token) {
  PELLUX_TRY(auto response, get_with_bearer(minecraft_profile_url(), minecraft_token));
  std::string text = body_text(response);
  if (response.success()) return records::from_text<records::McProfile>(text);
  return fail(ErrorKind::Network, body_error_text(text, {"errorMessage", "error"}, kProfileErrorText));
}

Result<records::XboxToken> post_xbox_token(const std::string& url, const nlohmann::json& body) {
  return xbox_services_post_json<records::XboxToken>(url, body, true);
}

Result<records::McLogin> post_minecraft_login(const std::string& url, const nlohmann::json& body) {
  return xbox_services_post_json<records::McLogin>(url, body, false);
}

}  // namespace

std::string minecraft_profile_url() {
  return net::service_url(net::Service::MinecraftServices, "/minecraft/profile");
}

Result<MinecraftAuthResult> xbox_minecraft_login_chain(std::string_view microsoft_access_token) {
  nlohmann::json user_body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + std::string(microsoft_access_token)}, {"SiteName", kXboxSiteName}}},
      {"RelyingParty", kXboxRelyingParty},
      {"TokenType", "JWT"},
  };
  PELLUX_TRY(auto user, post_xbox_token(net::service_url(net::Service::XboxUserAuth, "/user/authenticate"), user_body));
  const records::Xui* user_claims = last_xui(user);
  if (!user_claims) return fail(ErrorKind::Network, std::string(kNoClaimsText));
  if (!user_claims->uhs) return fail(ErrorKind::Network, std::string(kNoUserHashText));
  std::string user_hash = *user_claims->uhs;

  nlohmann::json xsts_body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({user.Token})}}},
      {"RelyingParty", kMinecraftRelyingParty},
      {"TokenType", "JWT"},
  };
  PELLUX_TRY(auto xsts, post_xbox_token(net::service_url(net::Service::Xsts, "/xsts/authorize"), xsts_body));
  std::optional<std::string> xuid;
  if (const records::Xui* claims = last_xui(xsts)) xuid = claims->xid;

  nlohmann::json login_body = {{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts.Token}};
  PELLUX_TRY(auto login, post_minecraft_login(
                             net::service_url(net::Service::MinecraftServices, "/authentication/login_with_xbox"),
                             login_body));

  PELLUX_TRY(auto profile, fetch_profile(login.access_token));
  MinecraftAuthResult result;
  result.access_token = std::move(login.access_token);
  result.expires_in = login.expires_in.value_or(kDefaultTokenLifetimeSeconds);
  result.profile = std::move(profile);
  result.xuid = std::move(xuid);
  return result;
}

}  // namespace pellux::auth
