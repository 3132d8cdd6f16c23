// Microsoft sign-in: PKCE, the authorize address, the redirect handler and its one-shot slot, the
// token request's error texts, and whole sign-ins driven through a fake window.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "auth/microsoft_sign_in.hpp"
#include "auth_fixture.hpp"
#include "net/form.hpp"
#include "records/settings.hpp"
#include "util/base64.hpp"
#include "util/hash.hpp"

namespace pellux::auth {
namespace {

using namespace pellux::testing;

// True only for ASCII letters, digits, '-' and '_', the base64url alphabet without padding.
bool url_safe(const std::string& text) {
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

TEST(Pkce, FreshMaterialOfTheRightShape) {
  Pkce a = make_pkce();
  Pkce b = make_pkce();
  // The S256 challenge is the unpadded base64url of a 32-byte SHA-256 digest, which is always 43
  // characters long.
  EXPECT_EQ(a.verifier.size(), 64u);
  EXPECT_EQ(a.challenge.size(), 43u);
  EXPECT_EQ(a.state.size(), 32u);
  EXPECT_TRUE(url_safe(a.verifier) && url_safe(a.challenge) && url_safe(a.state));
  EXPECT_EQ(a.challenge, pkce_challenge(a.verifier));
  // Two calls must give a different verifier and a different state.
  EXPECT_NE(a.verifier, b.verifier);
  EXPECT_NE(a.state, b.state);
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(AuthorizeAddress, QueryInOrderWithFormEncoding) {
  ScopedServiceUrl login(net::Service::MicrosoftLogin, "https://login.microsoftonline.com");
  // The fields are verifier, challenge and state. The dash and underscore in the challenge and the
  // dot in the state pass form encoding unchanged.
  Pkce pkce{"v", "chal-lenge_1", "st.ate"};
  auto url = authorize_url(pkce);
  ASSERT_TRUE(url.ok()) << url.error();
  // The query order is fixed. The redirect address is percent-encoded, the space in the scope
  // becomes "+", and prompt=select_account ends the query.
  EXPECT_EQ(*url, "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?client_id=" +
                      std::string(records::kBuiltInMicrosoftClientId) +
                      "&response_type=code"
                      "&redirect_uri=https%3A%2F%2Flogin.microsoftonline.com%2Fcommon%2Foauth2%2Fnativeclient"
                      "&response_mode=query&scope=XboxLive.signin+XboxLive.offline_access"
                      "&code_challenge=chal-lenge_1&code_challenge_method=S256&state=st.ate&prompt=select_account");
  // Exact lengths pin both addresses. The redirect is 60 characters, so the 59-character prefix in
  // the next test is not the redirect.
  EXPECT_EQ(microsoft_authority().size(), 55u);
  EXPECT_EQ(kRedirectAddress.size(), 60u);
}

TEST(AuthorizeAddress, OverrideMovesTheAuthorityButNeverTheRedirect) {
  ScopedServiceUrl login(net::Service::MicrosoftLogin, "http://127.0.0.1:9/");
  EXPECT_EQ(microsoft_token_url(), "http://127.0.0.1:9/consumers/oauth2/v2.0/token");
  auto url = authorize_url(make_pkce());
  // Overriding the login service moves the authorize and token addresses to its host, while
  // redirect_uri stays the published address.
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->starts_with("http://127.0.0.1:9/consumers/oauth2/v2.0/authorize?"));
  EXPECT_NE(url->find("redirect_uri=https%3A%2F%2Flogin.microsoftonline.com%2Fcommon%2Foauth2%2Fnativeclient"),
            std::string::npos);
  // The handler still waits for the published redirect address, not the override's host.
  EXPECT_FALSE(read_redirect("http://127.0.0.1:9/common/oauth2/nativeclient?state=s&code=c", "s").has_value());
}

TEST(RedirectHandler, ReadsTheOutcomeOfEachAddress) {
  const std::string r(kRedirectAddress);
  struct Case {
    std::string address;
    std::optional<std::string> code;   // set: a code is expected
    std::optional<std::string> error;  // set: this error text; neither: not the redirect
  };
  // An address counts as the redirect when it starts with the full redirect address, even with
  // more path after it. The state is checked first, with the last state value counting and
  // percent-decoding applied. An error comes before a code, the last code counts, and nothing
  // after '#' is read.
  const Case cases[] = {
      {"https://login.live.com/oauth20_authorize.srf?state=S&code=c", {}, {}},
      {r.substr(0, 59), {}, {}},
      {"https://login.microsoftonline.com/common/oauth2/nativeclienX?state=S&code=c", {}, {}},
      {r, {}, "État OAuth invalide."},
      {r + "?", {}, "État OAuth invalide."},
      {r + "?code=c", {}, "État OAuth invalide."},
      {r + "?state=T&code=c", {}, "État OAuth invalide."},
      {r + "?state=T&error=access_denied", {}, "État OAuth invalide."},
      {r + "?state=S&code=M.C1_x", "M.C1_x", {}},
      {r + "extra/path?state=S&code=c2", "c2", {}},
      {r + "?state=S&code=a%2Bb+c", "a+b c", {}},
      {r + "?state=S&error=access_denied&error_description=The+user+said+%22no%22", {}, "The user said \"no\""},
      {r + "?state=S&error=access_denied", {}, "access_denied"},
      {r + "?state=S&error=e&code=c", {}, "e"},
      {r + "?state=S", {}, "Code Microsoft absent."},
      {r + "?state=T&code=c&state=S", "c", {}},
      {r + "?state=S&code=c&state=T", {}, "État OAuth invalide."},
      {r + "?state=S&code=first&code=second", "second", {}},
      {r + "?state=S&code=c#state=T", "c", {}},
      {r + "?state=%53&code=c", "c", {}},
  };
  for (const auto& c : cases) {
    auto outcome = read_redirect(c.address, "S");
    if (!c.code && !c.error) {
      EXPECT_FALSE(outcome.has_value()) << c.address;
      continue;
    }
    ASSERT_TRUE(outcome.has_value()) << c.address;
    if (c.code) {
      ASSERT_TRUE(outcome->ok()) << c.address << ": " << outcome->error();
      EXPECT_EQ(outcome->value(), *c.code) << c.address;
    } else {
      ASSERT_FALSE(outcome->ok()) << c.address;
      EXPECT_EQ(outcome->error(), *c.error) << c.address;
    }
  }
}

TEST(RedirectHandler, ReportsOnceAndRefusesEveryRedirect) {
  std::vector<RedirectOutcome> got;
  // The slot receives the outcome that the handler reads, and the test collects every report it
  // gets.
  auto slot = std::make_shared<RedirectSlot>([&](RedirectOutcome o) { got.push_back(std::move(o)); });
  auto handler = microsoft_redirect_handler(slot, "S");
  const std::string r(kRedirectAddress);
  // Navigation away from the redirect is allowed (true). Every redirect is refused (false),
  // whatever its outcome.
  EXPECT_TRUE(handler("https://login.live.com/page"));
  EXPECT_FALSE(handler(r + "?state=X&code=1"));  // refused and reported: the wrong state decides
  EXPECT_FALSE(handler(r + "?state=S&code=2"));  // refused, not reported
  // The slot reported once already, so neither the third navigation nor close adds a report.
  slot->close();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].error(), "État OAuth invalide.");

  // A slot destroyed without reporting delivers the window-closed error, of kind Cancelled.
  std::vector<RedirectOutcome> closed;
  { RedirectSlot dropped([&](RedirectOutcome o) { closed.push_back(std::move(o)); }); }
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].error(), "La fenêtre Microsoft a été fermée avant la fin de la connexion.");
  EXPECT_EQ(closed[0].kind(), ErrorKind::Cancelled);
}

using TokenRequestTest = AuthTest;

TEST_F(TokenRequestTest, SendsTheFormAloneAndReadsErrors) {
  server.route("POST", kTokenPath, Reply::json({{"access_token", "a"}}));
  // Fields are form-encoded in the order given: the space becomes "+" and "&" becomes "%26". The
  // request adds no header besides the content type.
  auto ok = request_microsoft_token(microsoft_token_url(), {{"a b", "c&d"}, {"client_id", "x"}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ((*ok)["access_token"], "a");
  auto sent = last(kTokenPath);
  EXPECT_EQ(sent.body, "a+b=c%26d&client_id=x");
  EXPECT_EQ(header_names(sent), (std::vector<std::string>{"content-type"}));
  EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded");

  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  // error_description wins over error. A null description gives the general text even though error
  // is set, an empty description comes through as empty, and a body that is not a JSON object
  // gives the general text.
  const Case cases[] = {
      {400, R"({"error":"invalid_grant"})", "invalid_grant"},
      {400, R"({"error":"invalid_grant","error_description":"AADSTS70000: expired"})", "AADSTS70000: expired"},
      {400, R"({"error":"invalid_grant","error_description":null})", "Erreur OAuth Microsoft"},
      {400, R"({"error_description":""})", ""},
      {500, "<html>oops</html>", "Erreur OAuth Microsoft"},
      {401, "[1,2]", "Erreur OAuth Microsoft"},
  };
  for (const auto& c : cases) {
    server.route("POST", kTokenPath, Reply::status_only(c.status, c.body));
    auto result = request_microsoft_token(microsoft_token_url(), {});
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), c.text) << c.body;
  }
  // A success reply that is not JSON is read as an empty object rather than as an error.
  server.route("POST", kTokenPath, Reply::text("not json"));
  auto not_json = request_microsoft_token(microsoft_token_url(), {});
  ASSERT_TRUE(not_json.ok());
  EXPECT_EQ(*not_json, nlohmann::json::object());
}

// A window system in memory: the test plays the player and the web page.
class FakeWindows {
 public:
  // Hands out open and close callbacks bound to this object. open stores the spec and refuses a
  // second window while one is open, and close destroys the open window.
  SignInWindows seam() {
    SignInWindows w;
    w.open = [this](SignInWindowSpec spec) -> Status {
      std::lock_guard<std::mutex> lock(m_);
      // After refuse, every open fails with the given text.
      if (refuse_) return fail(*refuse_);
      if (open_) return fail("label taken");
      open_ = std::move(spec);
      ++opened_;
      changed_.notify_all();
      return {};
    };
    w.close = [this](const std::string& label) {
      closes_.push_back(label);
      destroy();
    };
    return w;
  }

  // Waits until the n-th window has opened.
  bool wait_opened(int n) {
    std::unique_lock<std::mutex> lock(m_);
    // Waits at most 10 s until at least n windows have opened and one is still open.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return opened_ >= n && open_; });
  }
  // A navigation of the open window: true when allowed.
  bool navigate(const std::string& address) {
    // The handler is copied under the lock and called outside it, so code it triggers can call
    // destroy, which takes the same non-recursive mutex.
    std::function<bool(const std::string&)> handler;
    {
      std::lock_guard<std::mutex> lock(m_);
      handler = open_->on_navigate;
    }
    return handler(address);
  }
  // The player closes the window (or the shell destroys it).
  void destroy() {
    // The spec is moved out under the lock and on_destroyed runs outside it, so a callback that
    // reaches back into this object does not deadlock.
    std::optional<SignInWindowSpec> gone;
    {
      std::lock_guard<std::mutex> lock(m_);
      gone.swap(open_);
    }
    if (gone && gone->on_destroyed) gone->on_destroyed();
  }
  bool is_open() {
    std::lock_guard<std::mutex> lock(m_);
    return open_.has_value();
  }
  SignInWindowSpec spec() {
    std::lock_guard<std::mutex> lock(m_);
    return *open_;
  }
  void refuse(std::string text) { refuse_ = std::move(text); }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::optional<SignInWindowSpec> open_;
  int opened_ = 0;
  std::optional<std::string> refuse_;
  std::vector<std::string> closes_;
};

class SignInTest : public AuthTest {
 protected:
  // login_microsoft runs on its own thread so the test can act as the player and the web page
  // meanwhile; the seam is copied into the task.
  std::future<Result<records::Account>> start() {
    auto seam = windows.seam();
    return std::async(std::launch::async, [seam] { return login_microsoft(seam); });
  }
  // The state the window was sent with.
  std::string state() {
    // Reads the state from the query of the address the window was opened with, so redirects can
    // echo it back.
    auto spec = windows.spec();
    auto query = spec.url.substr(spec.url.find('?') + 1);
    for (auto& [name, value] : net::form_decode(query)) {
      if (name == "state") return value;
    }
    return {};
  }
  std::string redirect(const std::string& query) { return std::string(kRedirectAddress) + "?" + query; }

  FakeWindows windows;
};

TEST_F(SignInTest, StoresTheAccountAndAnswersItActive) {
  serve_chain();
  store_accounts({meta("other")}, "other");
  auto login = start();
  ASSERT_TRUE(windows.wait_opened(1));
  auto spec = windows.spec();
  EXPECT_EQ(spec.label, "microsoft-auth");
  EXPECT_EQ(spec.title, "Connexion Microsoft — Pellux Launcher");
  EXPECT_EQ(spec.width, 520);
  EXPECT_EQ(spec.height, 720);
  // An ordinary page inside the sign-in is allowed. The redirect carrying the window's own state
  // is refused, and it hands the code to the waiting sign-in.
  EXPECT_TRUE(windows.navigate("https://login.live.com/ppsecure/post.srf"));
  EXPECT_FALSE(windows.navigate(redirect("code=the+code&state=" + state())));

  auto result = login.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(windows.is_open());
  EXPECT_EQ(result->id, "uuid-1");
  EXPECT_EQ(result->username, "Steve");
  EXPECT_EQ(result->uuid, "uuid-1");
  EXPECT_EQ(result->xuid, "xid-9");
  EXPECT_EQ(result->skinUrl, "https://textures/b");  // the last skin, whatever its state
  EXPECT_TRUE(result->active);
  // A first sign-in sets both addedAt and lastRefreshAt to now.
  EXPECT_EQ(result->addedAt, kNowText);
  EXPECT_EQ(result->lastRefreshAt, kNowText);

  auto stored = index();
  // The new account is appended after "other" and becomes the active one.
  EXPECT_EQ(stored.activeId, "uuid-1");
  ASSERT_EQ(stored.accounts.size(), 2u);
  // expires_in of 3600 seconds is stored as kNowMs + 3600000 ms.
  EXPECT_EQ(stored.accounts[1].minecraftExpiresAt, kNowMs + 3600u * 1000u);
  EXPECT_EQ(secret("uuid-1", "ms-refresh"), "ms-refresh-2");
  EXPECT_EQ(secret("uuid-1", "mc-access"), "mc-access-2");

  // The code exchange: fields in order, the verifier whose digest went out as the challenge.
  auto sent = last(kTokenPath);
  auto fields = net::form_decode(sent.body);
  ASSERT_EQ(fields.size(), 6u);
  std::vector<std::string> names;
  for (auto& f : fields) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"client_id", "grant_type", "code", "redirect_uri", "code_verifier", "scope"}));
  EXPECT_EQ(fields[0].second, records::kBuiltInMicrosoftClientId);
  EXPECT_EQ(fields[1].second, "authorization_code");
  // The "the+code" from the redirect reaches the exchange form-decoded, as "the code".
  EXPECT_EQ(fields[2].second, "the code");
  EXPECT_EQ(fields[3].second, kRedirectAddress);
  EXPECT_EQ(fields[5].second, kScope);
  std::string challenge;
  for (auto& [name, value] : net::form_decode(spec.url.substr(spec.url.find('?') + 1))) {
    if (name == "code_challenge") challenge = value;
  }
  // The verifier sent in the exchange hashes to the challenge the window was opened with, so one
  // PKCE pair spans both steps.
  EXPECT_EQ(pkce_challenge(fields[4].second), challenge);
}

TEST_F(SignInTest, SigningInAgainKeepsAddedAtAndMovesTheEntryLast) {
  serve_chain();
  auto again = meta("uuid-1");
  auto twin = meta("uuid-1");
  twin.addedAt = "2021-01-01T00:00:00+00:00";
  // Two entries share uuid-1 with different addedAt. After the sign-in a single entry remains,
  // placed last, with the first entry's addedAt, the new username and no skinUrl.
  store_accounts({again, meta("b"), twin}, "b");
  server.route("GET", kProfilePath, Reply::json({{"id", "uuid-1"}, {"name", "Alex"}}));
  auto login = start();
  ASSERT_TRUE(windows.wait_opened(1));
  windows.navigate(redirect("state=" + state() + "&code=c"));
  auto result = login.get();
  ASSERT_TRUE(result.ok()) << result.error();
  auto stored = index();
  ASSERT_EQ(stored.accounts.size(), 2u);
  EXPECT_EQ(stored.accounts[0].id, "b");
  EXPECT_EQ(stored.accounts[1].id, "uuid-1");
  EXPECT_EQ(stored.accounts[1].addedAt, "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(stored.accounts[1].username, "Alex");
  EXPECT_FALSE(stored.accounts[1].skinUrl.has_value());  // no skins: the old address goes
  EXPECT_EQ(stored.activeId, "uuid-1");
}

TEST_F(SignInTest, ClosedWindowAndSecondSignInEndTheWaitAndStoreNothing) {
  serve_chain();
  store_accounts({meta("a")}, "a");
  std::string before = accounts_file();
  auto entries = creds->entries();

  auto first = start();
  ASSERT_TRUE(windows.wait_opened(1));
  auto second = start();  // closes the first window, which ends the first sign-in
  // The first sign-in ends with the window-closed text because the second one closed its window.
  EXPECT_EQ(first.get().error(), "La fenêtre Microsoft a été fermée avant la fin de la connexion.");
  ASSERT_TRUE(windows.wait_opened(2));
  windows.destroy();  // the player closes the second one
  auto closed = second.get();
  EXPECT_EQ(closed.error(), "La fenêtre Microsoft a été fermée avant la fin de la connexion.");
  EXPECT_EQ(closed.kind(), ErrorKind::Cancelled);
  EXPECT_EQ(accounts_file(), before);
  EXPECT_EQ(creds->entries(), entries);
  // No code ever arrived, so not a single request reached the server.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SignInTest, RedirectErrorsEndTheSignInAndLeaveTheWindowOpen) {
  serve_chain();
  auto login = start();
  ASSERT_TRUE(windows.wait_opened(1));
  // A wrong state ends the sign-in with the state error but leaves the window open. Later
  // redirects in that window are refused and have no effect.
  EXPECT_FALSE(windows.navigate(redirect("state=wrong&code=c")));
  EXPECT_EQ(login.get().error(), "État OAuth invalide.");
  EXPECT_TRUE(windows.is_open());
  EXPECT_FALSE(windows.navigate(redirect("state=" + state() + "&code=c")));  // refused, no effect
  windows.destroy();

  auto denied = start();
  ASSERT_TRUE(windows.wait_opened(2));
  // "Annul%C3%A9" is the UTF-8 percent-encoding of "Annulé", and it is decoded before being shown.
  windows.navigate(redirect("state=" + state() + "&error=access_denied&error_description=Annul%C3%A9"));
  EXPECT_EQ(denied.get().error(), "Annulé");
  EXPECT_TRUE(windows.is_open());
  // Neither the mismatch nor the denial reaches the token endpoint.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SignInTest, FailuresBeforeSavingStoreNothing) {
  serve_chain();
  store_accounts({meta("a")}, "a");
  std::string before = accounts_file();
  auto entries = creds->entries();
  // Runs one whole sign-in with the window's own state and a code, and returns its result.
  auto sign_in = [&]() {
    auto login = start();
    EXPECT_TRUE(windows.wait_opened(1));
    windows.navigate(redirect("state=" + state() + "&code=c"));
    return login.get();
  };

  server.route("POST", kTokenPath, Reply::json({{"access_token", "a"}}));
  // A token reply without a refresh token stops the sign-in before the chain.
  EXPECT_EQ(sign_in().error(), "Microsoft n'a pas renvoyé de refresh token.");
  server.route("POST", kTokenPath, Reply::json({{"refresh_token", "r"}}));
  // Without an access token, the exchange fails as well.
  EXPECT_FALSE(sign_in().ok());
  serve_chain();
  server.route("POST", kXstsPath, Reply::status_only(401, R"({"XErr":2148916233,"Message":""})"));
  EXPECT_TRUE(sign_in().error().starts_with("Ce compte Microsoft n'a pas encore de profil Xbox."));
  serve_chain();
  // The Minecraft token write is refused after the Microsoft refresh token has already been saved;
  // the accounts file is left untouched.
  creds->refuse_writes_of("uuid-1:mc-access", "locked");
  EXPECT_EQ(sign_in().error(), "Impossible d'enregistrer le token Minecraft: locked");
  EXPECT_EQ(accounts_file(), before);
  entries[{"PelluxLauncher", "uuid-1:ms-refresh"}] = "ms-refresh-2";  // the first write stays
  EXPECT_EQ(creds->entries(), entries);
}

TEST_F(SignInTest, WindowThatCannotOpen) {
  windows.refuse("no display");
  // No window ever opens here, so the call can run on the test thread without playing the window.
  auto result = login_microsoft(windows.seam());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Impossible d'ouvrir la fenêtre Microsoft: no display");
}

}  // namespace
}  // namespace pellux::auth
