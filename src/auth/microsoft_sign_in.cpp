/*
 * Runs the Microsoft sign-in. It builds the PKCE material and the authorize address, then opens a
 * window whose navigation handler reads the redirect and hands its outcome through a shared
 * RedirectSlot to a completion. That outcome's code is exchanged at the token endpoint, the access
 * token goes through the Xbox and Minecraft chain, and the account entry and its tokens are
 * written under the index lock, with the account made active. The slot is shared by the navigation
 * handler and the destroy callback, so whichever reports first decides. login_microsoft joins
 * these steps with a promise and blocks on its future.
 */
#include "auth/microsoft_sign_in.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>

#include "auth/accounts.hpp"
#include "auth/service_http.hpp"
#include "auth/xbox_chain.hpp"
#include "net/base_urls.hpp"
#include "net/form.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "records/codec.hpp"
#include "records/settings.hpp"
#include "records/sign_in.hpp"
#include "storage/account_store.hpp"
#include "util/base64.hpp"
#include "util/hash.hpp"
#include "util/random.hpp"
#include "util/time_text.hpp"

namespace pellux::auth {
namespace {

const std::string& client_id() {
  // A function-local static built once on first use, so the authorize query and every token
  // request send the same string.
  static const std::string id(records::kBuiltInMicrosoftClientId);
  return id;
}

// The whole sign-in's stored entry, read-change-written under the index lock with the tokens saved
// inside: a failed token save leaves the index as it was.
Result<records::AccountIndex> store_signed_in_account(const MinecraftAuthResult& chain,
                                                      const std::string& refresh_token) {
  const std::string& id = chain.profile.id;
  return storage::update_account_index([&](records::AccountIndex& index) -> Status {
    auto earlier = std::find_if(index.accounts.begin(), index.accounts.end(),
                                [&](const records::AccountMeta& a) { return a.id == id; });
    records::AccountMeta meta;
    meta.id = id;
    meta.username = chain.profile.name;
    meta.uuid = id;
    meta.xuid = chain.xuid;
    // The profile's last skin gives the stored skin address; a profile with no skins leaves
    // skinUrl unset.
    if (chain.profile.skins && !chain.profile.skins->empty()) meta.skinUrl = chain.profile.skins->back().url;
    // A re-sign-in of an account already stored keeps its first addedAt; only lastRefreshAt is
    // stamped anew.
    meta.addedAt = earlier != index.accounts.end() ? earlier->addedAt : util::now_rfc3339();
    meta.lastRefreshAt = util::now_rfc3339();
    // expires_in is a lifetime in seconds; expiry_after turns it into an absolute Unix-millisecond
    // instant, saturating instead of wrapping.
    meta.minecraftExpiresAt = expiry_after(chain.expires_in);
    // Every earlier entry with this id is removed before the append, so the id appears once and a
    // re-signed account moves to the end of the list.
    std::erase_if(index.accounts, [&](const records::AccountMeta& a) { return a.id == id; });
    index.accounts.push_back(std::move(meta));
    index.activeId = id;
    return storage::save_account_tokens(id, storage::AccountTokens{refresh_token, chain.access_token});
  });
}

}  // namespace

std::string microsoft_authority() {
  return net::service_url(net::Service::MicrosoftLogin, "/consumers/oauth2/v2.0");
}

std::string microsoft_token_url() { return microsoft_authority() + "/token"; }

std::string pkce_challenge(std::string_view verifier) {
  // For the S256 method, the 32 digest bytes encode to 43 characters once the padding is left off.
  return util::base64url_encode_nopad(util::digest_bytes(util::DigestKind::Sha256, verifier));
}

Pkce make_pkce() {
  Pkce pkce;
  pkce.verifier = util::random_urlsafe_token(48);
  pkce.challenge = pkce_challenge(pkce.verifier);
  pkce.state = util::random_urlsafe_token(24);
  return pkce;
}

// response_mode "query" puts the code and state in the redirect's query string, which is where
// read_redirect looks for them.
FormFields authorize_query(const Pkce& pkce) {
  return {
      {"client_id", client_id()},
      {"response_type", "code"},
      {"redirect_uri", std::string(kRedirectAddress)},
      {"response_mode", "query"},
      {"scope", std::string(kScope)},
      {"code_challenge", pkce.challenge},
      {"code_challenge_method", "S256"},
      {"state", pkce.state},
      {"prompt", "select_account"},
  };
}

Result<std::string> authorize_url(const Pkce& pkce) {
  PELLUX_TRY(net::Url url, net::parse_url(microsoft_authority() + "/authorize"));
  // The encoded fields replace any query the parsed address had, and has_query makes href emit the
  // '?'.
  url.query = net::form_encode(authorize_query(pkce));
  url.has_query = true;
  return url.href();
}

std::optional<RedirectOutcome> read_redirect(std::string_view address, std::string_view expected_state) {
  // This is a prefix match: any navigation that does not start with the redirect address gets
  // nullopt and is allowed to load.
  if (!address.starts_with(kRedirectAddress)) return std::nullopt;
  std::string_view rest = address.substr(kRedirectAddress.size());
  // The fragment is cut before the '?' is searched for, so ".../nativeclient?code=a#x" yields the
  // query "code=a"; an address with no '?' gives an empty query.
  rest = rest.substr(0, rest.find('#'));
  std::string_view query;
  if (auto mark = rest.find('?'); mark != std::string_view::npos) query = rest.substr(mark + 1);
  std::map<std::string, std::string> fields;
  for (auto& [name, value] : net::form_decode(query)) fields[name] = std::move(value);  // a later pair wins

  auto state = fields.find("state");
  // State is checked first, so a redirect with a missing or wrong state reports the invalid-state
  // text even when it also carries a code or an error.
  if (state == fields.end() || state->second != expected_state) {
    return RedirectOutcome(fail(ErrorKind::Invalid, std::string(kBadStateText)));
  }
  // error_description is preferred over error, and a code is only accepted when neither error
  // field is present.
  if (auto it = fields.find("error_description"); it != fields.end()) {
    return RedirectOutcome(fail(ErrorKind::Network, it->second));
  }
  if (auto it = fields.find("error"); it != fields.end()) return RedirectOutcome(fail(ErrorKind::Network, it->second));
  if (auto it = fields.find("code"); it != fields.end()) return RedirectOutcome(it->second);
  return RedirectOutcome(fail(ErrorKind::Network, std::string(kNoCodeText)));
}

// The sender is taken out under the lock but called after the lock is released. A concurrent
// second report therefore finds the slot empty and returns false, and the completion never runs
// while mutex_ is held.
bool RedirectSlot::report(RedirectOutcome outcome) {
  std::optional<Sender> sender;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sender.swap(sender_);
  }
  if (!sender) return false;
  (*sender)(std::move(outcome));
  return true;
}

// Once a code has been reported the sender is gone, so a close afterward, including the one the
// destructor makes, sends nothing.
void RedirectSlot::close() { (void)report(fail(ErrorKind::Cancelled, std::string(kWindowClosedText))); }

// Because the sender is gone, the destructor's close also sends nothing, which keeps the promise
// that on_outcome is not called when opening fails.
void RedirectSlot::disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_.reset();
}

std::function<bool(const std::string& address)> microsoft_redirect_handler(std::shared_ptr<RedirectSlot> slot,
                                                                            std::string expected_state) {
  return [slot = std::move(slot), state = std::move(expected_state)](const std::string& address) {
    auto outcome = read_redirect(address, state);
    // true lets a navigation that is not the redirect go on loading.
    if (!outcome) return true;
    // The first redirect decides; later ones are refused without effect.
    (void)slot->report(std::move(*outcome));
    // The redirect page itself is never loaded, whether or not this report was the first.
    return false;
  };
}

Result<nlohmann::json> request_microsoft_token(const std::string& url, const FormFields& fields) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.body = net::form_body(fields);
  PELLUX_TRY(auto response, net::send(request));
  auto parsed = records::parse_tree(response.body);
  // A body that is not JSON becomes an empty object, so a failed reply of that kind falls through
  // to kOAuthErrorText.
  nlohmann::json value = parsed ? std::move(parsed).value() : nlohmann::json::object();
  if (response.success()) return value;
  return fail(ErrorKind::Network, service_error_text(value, {"error_description", "error"}, kOAuthErrorText));
}

Result<PendingSignIn> prepare_microsoft_sign_in() {
  PendingSignIn pending;
  pending.pkce = make_pkce();
  PELLUX_TRY(pending.authorize_url, authorize_url(pending.pkce));
  const std::pair<std::string_view, std::string> shown[] = {{"Client ID", client_id()},
                                                            {"Authority", microsoft_authority()},
                                                            {"Redirect", std::string(kRedirectAddress)},
                                                            {"Scope", std::string(kScope)}};
  std::string lines;
  // Each line reads "[Pellux Auth] Name: value"; only the client id, authority, redirect and scope
  // are written, never the verifier or state.
  for (const auto& [name, value] : shown) lines += std::string(kLogTag) + " " + std::string(name) + ": " + value + "\n";
  std::fputs(lines.c_str(), stdout);
  std::fflush(stdout);
  return pending;
}

Status open_microsoft_sign_in_window(const SignInWindows& windows, const PendingSignIn& pending,
                                     RedirectSlot::Sender on_outcome) {
  std::string label(kSignInWindowLabel);
  // An earlier sign-in's window goes first; that ends the earlier sign-in as closed.
  windows.close(label);
  auto slot = std::make_shared<RedirectSlot>(std::move(on_outcome));
  SignInWindowSpec spec;
  spec.label = label;
  spec.title = std::string(kSignInWindowTitle);
  spec.url = pending.authorize_url;
  spec.width = kSignInWindowWidth;
  spec.height = kSignInWindowHeight;
  spec.on_navigate = microsoft_redirect_handler(slot, pending.pkce.state);
  // Each callback holds a copy of the shared slot, so the slot lives as long as the window's
  // callbacks; if a code was reported first, this close sends nothing.
  spec.on_destroyed = [slot] { slot->close(); };
  if (auto opened = windows.open(std::move(spec)); !opened) {
    // Without disarm, dropping the spec's callbacks would destroy the slot and its destructor
    // would call on_outcome with the window-closed error.
    slot->disarm();
    return fail(ErrorKind::Other, std::string(kOpenWindowText) + opened.error());
  }
  return {};
}

Result<records::Account> finish_microsoft_sign_in(const SignInWindows& windows, const PendingSignIn& pending,
                                                  RedirectOutcome outcome) {
  // On an error the window stays open on the page whose redirect was refused.
  PELLUX_TRY(std::string code, std::move(outcome));
  windows.close(std::string(kSignInWindowLabel));

  PELLUX_TRY(auto reply, request_microsoft_token(microsoft_token_url(), {
                                                                           {"client_id", client_id()},
                                                                           {"grant_type", "authorization_code"},
                                                                           {"code", code},
                                                                           {"redirect_uri", std::string(kRedirectAddress)},
                                                                           {"code_verifier", pending.pkce.verifier},
                                                                           {"scope", std::string(kScope)},
                                                                       }));
  PELLUX_TRY(auto token, records::read_oauth_token(reply));
  // Without a refresh token the stored account could never be refreshed later, so the sign-in
  // fails before the chain runs or anything is stored.
  if (!token.refresh_token) return fail(ErrorKind::Network, std::string(kNoRefreshTokenText));
  PELLUX_TRY(auto chain, xbox_minecraft_login_chain(token.access_token));
  PELLUX_TRY(auto index, store_signed_in_account(chain, *token.refresh_token));
  // The answer is read back from the index that was just saved, so the caller sees the account as
  // it was stored.
  auto account = find_account_by_id(storage::account_views(index), chain.profile.id);
  if (!account) return fail(ErrorKind::NotFound, "Compte introuvable.");
  return std::move(*account);
}

Result<records::Account> login_microsoft(const SignInWindows& windows) {
  PELLUX_TRY(auto pending, prepare_microsoft_sign_in());
  // The promise is move-only but Sender is a std::function, which needs a copyable callable;
  // holding the promise through a shared_ptr lets the lambda be copied.
  auto promise = std::make_shared<std::promise<RedirectOutcome>>();
  auto future = promise->get_future();
  PELLUX_CHECK(open_microsoft_sign_in_window(
      windows, pending, [promise](RedirectOutcome outcome) { promise->set_value(std::move(outcome)); }));
  // This blocks the calling thread until the window reports a code, an error, or its closing. A
  // window that failed to open has already returned its error through PELLUX_CHECK.
  return finish_microsoft_sign_in(windows, pending, future.get());
}

}  // namespace pellux::auth
