#pragma once
// Microsoft sign-in: the OAuth authorization-code grant with PKCE (S256) in a sign-in window, the
// code exchange, the services chain, and the account and its tokens stored.
//
// The wait for the player is split out so that it can end a command later instead of holding a
// worker: prepare_microsoft_sign_in, then open_microsoft_sign_in_window with a completion that
// receives the redirect outcome exactly once (on the window's thread), then
// finish_microsoft_sign_in with that outcome (on a worker: it makes network requests).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/account.hpp"
#include "util/result.hpp"

namespace pellux::auth {

// Never overridable: compared with every navigation of the window and sent as `redirect_uri`.
inline constexpr std::string_view kRedirectAddress = "https://login.microsoftonline.com/common/oauth2/nativeclient";
inline constexpr std::string_view kScope = "XboxLive.signin XboxLive.offline_access";
inline constexpr std::string_view kSignInWindowLabel = "microsoft-auth";
inline constexpr std::string_view kSignInWindowTitle = "Connexion Microsoft — Pellux Launcher";
inline constexpr int kSignInWindowWidth = 520;
inline constexpr int kSignInWindowHeight = 720;
inline constexpr std::string_view kLogTag = "[Pellux Auth]";

inline constexpr std::string_view kOpenWindowText = "Impossible d'ouvrir la fenêtre Microsoft: ";
inline constexpr std::string_view kWindowClosedText = "La fenêtre Microsoft a été fermée avant la fin de la connexion.";
inline constexpr std::string_view kBadStateText = "État OAuth invalide.";
inline constexpr std::string_view kNoCodeText = "Code Microsoft absent.";
inline constexpr std::string_view kOAuthErrorText = "Erreur OAuth Microsoft";
inline constexpr std::string_view kNoRefreshTokenText = "Microsoft n'a pas renvoyé de refresh token.";

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Base of the login row + "/consumers/oauth2/v2.0", and its "/token" endpoint.
std::string microsoft_authority();
std::string microsoft_token_url();

// Fresh for every sign-in: verifier 64 characters, challenge 43, state 32 (URL-safe Base64).
struct Pkce {
  std::string verifier;
  std::string challenge;
  std::string state;
};
Pkce make_pkce();
// SHA-256 of the verifier's bytes in URL-safe Base64 without padding.
std::string pkce_challenge(std::string_view verifier);
FormFields authorize_query(const Pkce& pkce);
Result<std::string> authorize_url(const Pkce& pkce);

// The redirect's outcome: the authorization code, or an error text (kind Cancelled when the window
// went away first).
using RedirectOutcome = Result<std::string>;

// What one navigation means: nullopt for an address that is not the redirect (let it load);
// otherwise the navigation is refused and this is its outcome.
std::optional<RedirectOutcome> read_redirect(std::string_view address, std::string_view expected_state);

// One-shot channel from the navigation handler to the waiting sign-in. The first report takes the
// sender out and sends; later ones are dropped. Closing (or destroying) a slot that never reported
// sends kWindowClosedText.
class RedirectSlot {
 public:
  using Sender = std::function<void(RedirectOutcome)>;
  explicit RedirectSlot(Sender sender) : sender_(std::move(sender)) {}
  ~RedirectSlot() { close(); }
  RedirectSlot(const RedirectSlot&) = delete;
  RedirectSlot& operator=(const RedirectSlot&) = delete;

  // true when this call was the one that reported.
  bool report(RedirectOutcome outcome);
  void close();
  // Empties the slot without sending (the window never opened).
  void disarm();

 private:
  std::mutex mutex_;
  std::optional<Sender> sender_;
};

// The window's navigation handler: true lets the navigation go on.
std::function<bool(const std::string& address)> microsoft_redirect_handler(std::shared_ptr<RedirectSlot> slot,
                                                                            std::string expected_state);

// POST of the form fields (in order) to the token endpoint, no other header. 2xx: the reply's JSON
// (a body that is no JSON reads as {}); else its `error_description` or `error` text, else
// kOAuthErrorText. A transfer failure gives the client's text.
Result<nlohmann::json> request_microsoft_token(const std::string& url, const FormFields& fields);

// What the sign-in needs of the window system; the application installs the real one, tests a fake.
struct SignInWindowSpec {
  std::string label;
  std::string title;
  std::string url;  // a remote page
  int width = 0;
  int height = 0;
  // Sees each main-frame navigation (server redirects included) before anything is fetched.
  std::function<bool(const std::string& address)> on_navigate;
  // Called once the window is gone, however it went.
  std::function<void()> on_destroyed;
};
struct SignInWindows {
  // Opens the window; fails with the window system's text (a label still taken included).
  std::function<Status(SignInWindowSpec)> open;
  // Closes the window of that label at once if there is one (its on_destroyed runs before the
  // next open); a missing window is no error.
  std::function<void(const std::string& label)> close;
};

struct PendingSignIn {
  Pkce pkce;
  std::string authorize_url;
};

// Makes the PKCE material and the authorize address, and writes the four diagnostic lines.
Result<PendingSignIn> prepare_microsoft_sign_in();
// Closes an earlier sign-in window (which ends that sign-in) and opens this one. On success,
// `on_outcome` will be called exactly once; on failure never.
Status open_microsoft_sign_in_window(const SignInWindows& windows, const PendingSignIn& pending,
                                     RedirectSlot::Sender on_outcome);
// After the outcome: closes the window on a code, exchanges it, runs the chain and stores the
// tokens and the account (made active). Answers the account.
Result<records::Account> finish_microsoft_sign_in(const SignInWindows& windows, const PendingSignIn& pending,
                                                  RedirectOutcome outcome);

}  // namespace pellux::auth
