/*
 * Trades a Microsoft access token for a Minecraft access token through four requests run one after
 * another: Xbox user authentication, XSTS authorization, the Minecraft login, then the profile
 * read. Both Xbox POSTs and the login go through one template that adds the headers, caps the
 * reply size, and either decodes the reply record or turns the failure body into an error text.
 * Refusals use the reply's own text first, then a fixed sentence chosen by XErr code. The user
 * hash from step one and the token from step two build the third request's identity token, and the
 * third reply's access token is the bearer for the profile read.
 */
#include "auth/xbox_chain.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "auth/service_http.hpp"
#include "net/base_urls.hpp"
#include "net/download.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "util/unicode.hpp"

namespace pellux::auth {
namespace {

// Pairs an XErr code with the sentence shown when a refusal carries no text of its own.
struct XErrSentence {
  std::uint64_t code;
  std::string_view text;
};

// Xbox refusals whose reply carries no text ("Message" absent, null or blank): the code alone says
// what went wrong.
constexpr XErrSentence kXErrSentences[] = {
    {2148916227, "Ce compte est suspendu sur Xbox Live. Consulte xbox.com/fr-FR/support pour en connaître la raison."},
    {2148916229,
     "Ce compte est restreint : un parent doit autoriser le jeu en ligne dans les paramètres de la famille "
     "Microsoft (account.microsoft.com/family), puis réessaie."},
    {2148916233,
     "Ce compte Microsoft n'a pas encore de profil Xbox. Crée-le en te connectant une fois sur xbox.com (ou sur "
     "minecraft.net), puis réessaie."},
    {2148916234,
     "Ce compte n'a pas encore accepté les conditions d'utilisation de Xbox. Connecte-toi une fois sur xbox.com pour "
     "les accepter, puis réessaie."},
    {2148916235,
     "Xbox Live n'est pas disponible dans le pays ou la région de ce compte Microsoft. Utilise un compte d'un pays où "
     "Xbox Live est proposé."},
    {2148916236,
     "Ce compte doit passer la vérification d'âge adulte de Xbox. Fais-la en te connectant sur xbox.com, puis "
     "réessaie."},
    {2148916237,
     "Ce compte doit passer la vérification d'âge adulte de Xbox. Fais-la en te connectant sur xbox.com, puis "
     "réessaie."},
    {2148916238,
     "Ce compte appartient à un mineur : un adulte doit l'ajouter à une famille Microsoft "
     "(account.microsoft.com/family) avant qu'il puisse jouer, puis réessaie."},
};

// The reply's own text; when it has none (absent, null or blank), the sentence of its XErr code,
// else the general text. Read by the records' reader, as every body is.
std::string xbox_refusal_text(std::string_view body) {
  // A body that does not parse, or that parses to something other than an object (an array, a
  // number), gets the general text; nothing else is tried.
  auto parsed = records::parse_tree(body);
  if (!parsed || !parsed->is_object()) return std::string(kServiceErrorText);
  const nlohmann::json& value = *parsed;
  // The first key present decides, even when its text is empty. With an empty fallback, a present
  // value that is not text, or no key at all, gives empty text, which falls through to the XErr
  // lookup.
  std::string text = service_error_text(value, {"errorMessage", "Message", "error"}, {});
  // Blankness is judged on Unicode whitespace, so a message of only spaces counts as none and the
  // code is consulted instead.
  if (!util::is_unicode_blank(text)) return text;
  auto code = value.find("XErr");
  // Only an unsigned JSON number counts as a code; a code sent as a string is ignored and the
  // general text is returned.
  if (code != value.end() && code->is_number_unsigned()) {
    for (const XErrSentence& known : kXErrSentences) {
      if (known.code == code->get<std::uint64_t>()) return std::string(known.text);
    }
    // An unknown code still reaches the player: XErr 123 gives the general text followed by "
    // (XErr 123)".
    return std::string(kServiceErrorText) + " (XErr " + std::to_string(code->get<std::uint64_t>()) + ")";
  }
  return std::string(kServiceErrorText);
}

// POST of a compact JSON body (keys sorted) with `accept` and, when asked, the contract version;
// a 2xx body decodes as the reply record, any other status gives the body's error text.
template <class Record>
Result<Record> xbox_services_post_json(const std::string& url, const nlohmann::json& body,
                                       bool contract_version) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back({"accept", "application/json"});
  // post_xbox_token asks for the contract version header; post_minecraft_login does not.
  if (contract_version) request.headers.push_back({"x-xbl-contract-version", "1"});
  request.body = net::json_body(body);
  // The reply is held to the service-reply ceiling. A transport failure or an oversized reply
  // returns from here with send_bounded's own error.
  PELLUX_TRY(auto response, net::send_bounded(request, net::kServiceReplyCeiling));
  std::string text = body_text(response);
  // A success whose body does not decode as Record fails with the decoder's error, not with a
  // refusal text.
  if (response.success()) return records::from_text<Record>(text);
  // Every non-2xx status becomes a Network error whose text comes from the body, so the service's
  // own reason is shown where it gives one.
  return fail(ErrorKind::Network, xbox_refusal_text(text));
}

// The last claims entry, or none.
const records::Xui* last_xui(const records::XboxToken& token) {
  // No DisplayClaims, no xui list, or an empty list all give null, so callers must check before
  // use.
  if (!token.DisplayClaims || !token.DisplayClaims->xui || token.DisplayClaims->xui->empty()) return nullptr;
  // When several entries are present, only the last is used.
  return &token.DisplayClaims->xui->back();
}

Result<records::McProfile> fetch_profile(std::string_view minecraft_token) {
  // The bearer is the Minecraft token obtained by the login step.
  PELLUX_TRY(auto response, get_with_bearer(minecraft_profile_url(), minecraft_token));
  std::string text = body_text(response);
  if (response.success()) return records::from_text<records::McProfile>(text);
  // A 404 is an account without the game, whatever English text comes with it.
  if (response.status == 404) return fail(ErrorKind::Network, std::string(kProfileErrorText));
  // Unlike the Xbox refusals, there is no XErr lookup here: the profile text covers a missing key
  // or a body that is not an object.
  std::string refusal = body_error_text(text, {"errorMessage", "error"}, kProfileErrorText);
  // A present but blank message such as "  " would otherwise be shown as empty, so it too becomes
  // the profile text.
  if (util::is_unicode_blank(refusal)) refusal = kProfileErrorText;
  return fail(ErrorKind::Network, std::move(refusal));
}

Result<records::XboxToken> post_xbox_token(const std::string& url, const nlohmann::json& body) {
  return xbox_services_post_json<records::XboxToken>(url, body, true);
}

Result<records::McLogin> post_minecraft_login(const std::string& url, const nlohmann::json& body) {
  return xbox_services_post_json<records::McLogin>(url, body, false);
}

}  // namespace

// Built from the same MinecraftServices base as the login address in the chain.
std::string minecraft_profile_url() {
  return net::service_url(net::Service::MinecraftServices, "/minecraft/profile");
}

Result<MinecraftAuthResult> xbox_minecraft_login_chain(std::string_view microsoft_access_token) {
  // The RPS ticket is the Microsoft token behind a "d=" prefix; the site name and relying party
  // are the fixed constants.
  nlohmann::json user_body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + std::string(microsoft_access_token)}, {"SiteName", kXboxSiteName}}},
      {"RelyingParty", kXboxRelyingParty},
      {"TokenType", "JWT"},
  };
  PELLUX_TRY(auto user, post_xbox_token(net::service_url(net::Service::XboxUserAuth, "/user/authenticate"), user_body));
  const records::Xui* user_claims = last_xui(user);
  // The two checks are separate so that a reply without claims and a reply whose claims lack a
  // user hash get different texts.
  if (!user_claims) return fail(ErrorKind::Network, std::string(kNoClaimsText));
  if (!user_claims->uhs) return fail(ErrorKind::Network, std::string(kNoUserHashText));
  // The hash is copied here because the identity token needs it after the XSTS step has replaced
  // `user` as the latest reply.
  std::string user_hash = *user_claims->uhs;

  // Wraps step one's user token in a one-element array, scoped to the RETAIL sandbox and the
  // Minecraft relying party.
  nlohmann::json xsts_body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::json::array({user.Token})}}},
      {"RelyingParty", kMinecraftRelyingParty},
      {"TokenType", "JWT"},
  };
  PELLUX_TRY(auto xsts, post_xbox_token(net::service_url(net::Service::Xsts, "/xsts/authorize"), xsts_body));
  // Unlike the user hash, a missing xid is not an error: xuid simply stays empty in the result.
  std::optional<std::string> xuid;
  if (const records::Xui* claims = last_xui(xsts)) xuid = claims->xid;

  // With hash "abc" and XSTS token "T", the identity token is "XBL3.0 x=abc;T".
  nlohmann::json login_body = {{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts.Token}};
  PELLUX_TRY(auto login, post_minecraft_login(
                             net::service_url(net::Service::MinecraftServices, "/authentication/login_with_xbox"),
                             login_body));

  // The profile is read before the result is built, so a token for an account without the game is
  // never returned.
  PELLUX_TRY(auto profile, fetch_profile(login.access_token));
  MinecraftAuthResult result;
  result.access_token = std::move(login.access_token);
  // When the login reply omits expires_in, the default of 86400 seconds is used.
  result.expires_in = login.expires_in.value_or(kDefaultTokenLifetimeSeconds);
  result.profile = std::move(profile);
  result.xuid = std::move(xuid);
  return result;
}

}  // namespace pellux::auth
