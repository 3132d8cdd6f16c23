#pragma once
// The social service's base layer: the session kept in the credential store, the authenticated
// action request every social command goes through, the sign-in and the realtime address.
// Requests go to the `PELLUX_SOCIAL_URL` row, read at each call.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http.hpp"
#include "records/social.hpp"
#include "util/result.hpp"

namespace pellux::social {

inline constexpr std::string_view kSignInPath = "/api/social-auth.php";
inline constexpr std::string_view kActionPath = "/api/social.php";
inline constexpr std::string_view kEventsPath = "/api/social-events.php";

inline constexpr std::string_view kNoAccountText = "Connecte un compte Microsoft/Minecraft d\u2019abord.";
inline constexpr std::string_view kSessionMissingText =
    "Session Pellux Social absente. Reconnecte ton compte Microsoft.";
inline constexpr std::string_view kSignInRefusedText = "Authentification Pellux Social impossible";
inline constexpr std::string_view kActionRefusedText = "Erreur Pellux Social";
inline constexpr std::string_view kTokenMissingText = "Token social manquant";
inline constexpr std::string_view kTicketMissingText = "Ticket temps réel manquant";

// The stored session token; a locked entry fails with the store's locked text (kind Locked), every
// other read failure (no entry, unreachable keyring) with kSessionMissingText.
Result<std::string> load_social_session(std::string_view uuid);
Status store_social_session(std::string_view uuid, std::string_view token);

// A reply of the service: parsed first, then the status, then `ok` (only the JSON value true):
// its `data`, null when absent. A refusal carries the service's `error` when it is a text, else
// `refused_text`; a body that does not parse is named in the error, made valid UTF-8.
Result<nlohmann::json> read_social_reply(const net::Response& response, std::string_view refused_text);
// One action with the stored session of `uuid`: the reply's `data` (null when absent), or the
// service's `error` text, or a transport or reading failure.
Result<nlohmann::json> social_api_request(std::string_view uuid, std::string_view action,
                                          const nlohmann::json& data);

// Trades the active account's Minecraft token for a session, stores it under the account's uuid,
// publishes the own public key and answers the service's user.
Result<records::SocialUser> social_login();

// The realtime event stream's address for a fresh ticket.
Result<std::string> social_realtime_url(std::string_view uuid);

}  // namespace pellux::social
