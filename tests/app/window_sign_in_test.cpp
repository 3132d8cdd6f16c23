// The Microsoft sign-in in a real WebKitGTK window (Xvfb, D-Bus and gnome-keyring from
// scripts/ci-session): the fake authorize page sends the window to the redirect address by a 302
// or by script, the command stores the account in the real keyring and closes the window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "launcher/run.hpp"
#include "app_test_env.hpp"
#include "auth/microsoft_sign_in.hpp"
#include "net/form.hpp"
#include "platform/credential_store.hpp"
#include "platform/windows.hpp"
#include "shell/window_shell.hpp"
#include "records/codec.hpp"
#include "storage/account_store.hpp"
#include "support/fixture_server.hpp"
#include "util/random.hpp"
#include "support/shell_driver.hpp"

namespace pellux::app {
namespace {

using namespace pellux::app::testing;
using launcher::shell_options;
using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;
using pellux::testing::ScopedServiceUrl;

using ::pellux::testing::js;
using ::pellux::testing::pump_for;
using ::pellux::testing::pump_until;
using ::pellux::testing::wait_loaded;

// The exact message the sign-in command answers with when its window goes away before the redirect
// arrives; the close test compares errors against it character for character.
constexpr const char* kClosedText = "La fenêtre Microsoft a été fermée avant la fin de la connexion.";

// How the fake authorize page answers.
enum class Authorize { Redirect302, Script, WrongState, Stay };

// Each test gets a temporary home, a running window shell, the real keyring and one fixture server
// that answers for every sign-in service; a test sets mode_, then calls start() and wait().
class SignInWindow : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    Status init = ::pellux::testing::start_shell(shell_options(false, nullptr));
    // Without a display the shell cannot start, so the test is skipped instead of failed.
    if (!init) GTEST_SKIP() << "no display: " << init.error();
    platform::set_window_system(shell::window_system());
    platform::set_credential_store(nullptr);  // the real keyring
    // A random id keeps this run's keyring entries apart from any others in the shared keyring and
    // lets TearDown remove exactly the ones it wrote.
    profile_id_ = "uuid-" + util::random_hex(8);
    // All four services point at the same local server, so the whole chain from authorize to
    // profile is answered here; the overrides live in urls_ until TearDown clears them.
    for (auto service : {net::Service::MicrosoftLogin, net::Service::XboxUserAuth, net::Service::Xsts,
                         net::Service::MinecraftServices}) {
      urls_.push_back(std::make_unique<ScopedServiceUrl>(service, server_.base_url()));
    }
    // The authorize route is a callback rather than a fixed reply, because its answer depends on
    // mode_ and echoes the state the command sent.
    server_.route("GET", "/consumers/oauth2/v2.0/authorize", [this](const LoggedRequest& r) { return authorize(r); });
    server_.route("POST", "/consumers/oauth2/v2.0/token",
                  Reply::json({{"access_token", "ms-access"}, {"refresh_token", "ms-refresh"}}));
    server_.route("POST", "/user/authenticate",
                  Reply::json({{"Token", "user"}, {"DisplayClaims", {{"xui", {{{"uhs", "hash"}}}}}}}));
    server_.route("POST", "/xsts/authorize", Reply::json({{"Token", "xsts"}}));
    server_.route("POST", "/authentication/login_with_xbox", Reply::json({{"access_token", "mc-access"}}));
    // The profile id answered here becomes the account id and the prefix of both keyring entry
    // names that the tests read back.
    server_.route("GET", "/minecraft/profile", Reply::json({{"id", profile_id_}, {"name", "Steve"}}));
  }
  void TearDown() override {
    // A window can still be open here, as in the wrong-state test; it is destroyed and the loop
    // turned briefly before the next test's shell work.
    platform::destroy_window("microsoft-auth");
    pump_for(20);
    // An empty id means SetUp stopped before assigning it, as on a skip, so there are no secrets
    // to remove; missing entries are ignored.
    if (!profile_id_.empty()) {
      auto store = platform::credential_store();
      for (const char* kind : {":ms-refresh", ":mc-access"}) (void)store->remove("PelluxLauncher", profile_id_ + kind);
    }
    platform::set_window_system(nullptr);
    urls_.clear();
    server_.stop();
    TempHome::TearDown();
  }

  // The redirect target carries code "the-code" and the request's state, or "wrong" in WrongState
  // mode; for state=abc it is the redirect address followed by ?code=the-code&state=abc.
  // Redirect302 and WrongState answer with a 302, Script answers with a page that sets
  // location.href to the target quoted as a JSON string, and Stay falls through to a plain page
  // that never leaves.
  Reply authorize(const LoggedRequest& r) {
    std::string state = r.param("state").value_or("");
    std::string target = std::string(auth::kRedirectAddress) + "?code=the-code&state=" +
                         (mode_ == Authorize::WrongState ? std::string("wrong") : state);
    switch (mode_) {
      case Authorize::Redirect302:
      case Authorize::WrongState:
        return Reply::redirect(302, target);
      case Authorize::Script:
        return Reply::bytes("<!doctype html><script>location.href = " + records::json_string(target) + ";</script>",
                            "text/html");
      case Authorize::Stay:
        break;
    }
    return Reply::bytes("<!doctype html><title>Microsoft</title><p>Connexion</p>", "text/html");
  }

  // Starts the command; its answer lands in the returned slot.
  std::shared_ptr<std::optional<Answer>> start() {
    // The slot and the mutex are shared by value into the callback, so both stay valid however
    // long the command takes to answer.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto mutex = mutex_;
    CommandCall call;
    call.name = "login_microsoft";
    dispatch(std::move(call), [answer, mutex](const Answer& a) {
      // This lock pairs with the one in wait(), which polls the slot while the loop turns.
      std::lock_guard<std::mutex> lock(*mutex);
      *answer = a;
    });
    return answer;
  }
  Answer wait(const std::shared_ptr<std::optional<Answer>>& answer) {
    // The window and the command only make progress while the main loop turns, so waiting means
    // pumping it for up to 20 seconds.
    bool done = pump_until([&] {
      std::lock_guard<std::mutex> lock(*mutex_);
      return answer->has_value();
    }, 20000);
    // A timeout becomes a failed answer whose error text is "<no answer>", so the caller's
    // assertions print it.
    if (!done) return fail("<no answer>");
    return **answer;
  }
  bool wait_window() {
    // The web view must exist first; only then can its load be awaited.
    return pump_until([] { return shell::window_webview("microsoft-auth") != nullptr; }) &&
           wait_loaded("microsoft-auth");
  }

  std::string accounts_file() {
    std::ifstream in(data_folder() / "accounts.json", std::ios::binary);
    // A missing file reads as an empty string, so a before/after comparison also covers a file
    // that was never created.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string secret(const std::string& kind) {
    auto value = platform::credential_store()->read("PelluxLauncher", profile_id_ + ":" + kind);
    return value ? *value : "<none>";
  }
  // The query the window was sent with, decoded.
  std::string authorize_param(const std::string& name) {
    // Only the first logged authorize request counts; with none logged, or the parameter absent,
    // the result is empty.
    for (auto& r : server_.log()) {
      if (r.path == "/consumers/oauth2/v2.0/authorize") return r.param(name).value_or("");
    }
    return "";
  }

  FixtureServer server_;
  Authorize mode_ = Authorize::Redirect302;
  std::string profile_id_;
  // Held by shared_ptr so the answer callbacks keep the mutex alive after the fixture stops
  // waiting.
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();

 private:
  std::vector<std::unique_ptr<ScopedServiceUrl>> urls_;
};

// An account with the same id as the profile already exists beside another one, so the sign-in
// must update it in place rather than add a third entry.
TEST_F(SignInWindow, RedirectBy302AndByScriptSignIn) {
  records::AccountIndex before;
  records::AccountMeta old;
  old.id = old.uuid = profile_id_;
  old.username = "Old";
  old.addedAt = "2020-01-01T00:00:00+00:00";
  old.lastRefreshAt = old.addedAt;
  records::AccountMeta other = old;
  other.id = other.uuid = "other";
  before.accounts = {old, other};
  ASSERT_TRUE(storage::save_account_index(before).ok());

  // Both passes share the keyring and the account index, so the second pass starts from what the
  // first one stored.
  for (Authorize mode : {Authorize::Redirect302, Authorize::Script}) {
    mode_ = mode;
    // Clearing the log keeps the token and authorize checks below to this pass's requests.
    server_.clear_log();
    auto answer = wait(start());
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto account = records::from_text<records::Account>(*answer);
    ASSERT_TRUE(account.ok()) << *answer;
    EXPECT_TRUE(account->active);
    EXPECT_EQ(account->id, profile_id_);
    // The added date comes from the earlier entry, not from this sign-in.
    EXPECT_EQ(account->addedAt, "2020-01-01T00:00:00+00:00");
    EXPECT_TRUE(pump_until([] { return !platform::has_window("microsoft-auth"); }));

    EXPECT_EQ(secret("ms-refresh"), "ms-refresh");
    EXPECT_EQ(secret("mc-access"), "mc-access");
    auto stored = storage::load_account_index();
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->activeId, profile_id_);
    ASSERT_EQ(stored->accounts.size(), 2u);
    // The updated entry is expected to end up last in the list.
    EXPECT_EQ(stored->accounts.back().id, profile_id_);

    // The redirect address was never fetched (it is not this server), and the verifier that went
    // to the token endpoint is the one behind the challenge the window carried.
    LoggedRequest token;
    for (auto& r : server_.log()) {
      // The last token request is kept if more than one was logged.
      if (r.path == "/consumers/oauth2/v2.0/token") token = r;
    }
    auto fields = net::form_decode(token.body);
    // The command's form has six fields in a fixed order: the code at index 2 and the verifier at
    // index 4.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"code", "the-code"}));
    EXPECT_EQ(fields[4].first, "code_verifier");
    // Recomputing the challenge from the verifier that was sent must give the challenge the window
    // was opened with, which shows both belong to one pair.
    EXPECT_EQ(auth::pkce_challenge(fields[4].second), authorize_param("code_challenge"));
    EXPECT_EQ(authorize_param("redirect_uri"), auth::kRedirectAddress);
  }
}

TEST_F(SignInWindow, ClosingTheWindowOrASecondSignInEndsTheWait) {
  // Stay mode keeps the window on a page that never redirects, so only closing it can end the
  // wait.
  mode_ = Authorize::Stay;
  std::string before = accounts_file();
  auto first = start();
  ASSERT_TRUE(wait_window());
  // The remote page gets no command channel.
  EXPECT_EQ(js("microsoft-auth",
               "return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pellux)"),
            "undefined");
  // A second sign-in while the first window is open must end the first wait with the closed
  // message and then open its own window.
  auto second = start();
  EXPECT_EQ(wait(first).error(), kClosedText);
  ASSERT_TRUE(wait_window());
  ASSERT_TRUE(shell::request_close_window("microsoft-auth"));  // as the title bar's button
  EXPECT_EQ(wait(second).error(), kClosedText);
  // Neither ended sign-in may write the account file or the keyring.
  EXPECT_EQ(accounts_file(), before);
  EXPECT_EQ(secret("ms-refresh"), "<none>");
}

TEST_F(SignInWindow, WrongStateLeavesTheWindowOpen) {
  mode_ = Authorize::WrongState;
  auto answer = wait(start());
  EXPECT_EQ(answer.error(), "État OAuth invalide.");
  // Gives the window time to close if it were going to before the check below.
  pump_for(100);
  EXPECT_TRUE(platform::has_window("microsoft-auth"));
  // No token exchange happens after a state mismatch.
  EXPECT_EQ(server_.count("/consumers/oauth2/v2.0/token"), 0u);
}

}  // namespace
}  // namespace pellux::app
