// Sign-in, registration, the account check and sign-out.
#include <gtest/gtest.h>

#include "pellux_skins/commands.hpp"
#include "skins_test_helpers.hpp"

using namespace pellux;
using pellux::testing::Reply;

namespace {

// A user object as the service returns it; tests compare decoded fields and the re-serialised form
// against it.
const nlohmann::json kUser = {{"id", "u1"}, {"username", "Alex"}, {"email", "a@x.fr"}};

}  // namespace

using SkinsAccount = pellux::testing::SkinsServiceTest;

TEST_F(SkinsAccount, WithoutATokenNothingIsSent) {
  server.stop();  // also when the service is down
  // With no token, me() succeeds with no user and sends nothing, so a stopped server makes no
  // difference.
  auto user = skins::me();
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_FALSE(user->has_value());
  skins::logout();
  EXPECT_FALSE(has_token());

  auto list = skins::skins_list_request();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), skins::kSignInText);
  // Every token-bearing command asks for the account before anything else.
  const std::string not_base64 = "data:image/png;base64,@@@";
  std::vector<std::string> texts = {
      skins::upload(not_base64, "n", "alex").error(),
      skins::remove_skin("a.png").error(),
      skins::skin_data("a.png").error(),
      skins::folders().error(),
      skins::folder_create("x").error(),
      skins::folder_rename("1", "x").error(),
      skins::folder_delete("1").error(),
      skins::folder_cover("1", not_base64).error(),
      skins::skin_folder("a.png", std::nullopt).error(),
  };
  for (const std::string& text : texts) EXPECT_EQ(text, skins::kSignInText);
  // None of the calls above reached the server.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SkinsAccount, UnreadableStoreCountsAsSignedOut) {
  store_token();
  // A store that fails on reading counts as having no token: me() answers no user, and commands
  // ask for sign-in without sending a request.
  store->fail_with("keyring locked");
  auto user = skins::me();
  ASSERT_TRUE(user.ok());
  EXPECT_FALSE(user->has_value());
  EXPECT_EQ(skins::folders().error(), skins::kSignInText);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SkinsAccount, LoginSendsTheTableBodyAndStoresTheToken) {
  store_token("old");
  server.route("POST", "/api/v1/auth/login", Reply::json({{"token", "new-token"}, {"user", kUser}}));
  // The quote and backslash exercise JSON escaping in the body, and the empty password is still
  // sent.
  auto user = skins::login("Alex\"\\", "");
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->username, "Alex");
  // Serialisation writes id, username and email in that order.
  EXPECT_EQ(records::serialize_pellux_user_result(*user), R"({"id":"u1","username":"Alex","email":"a@x.fr"})");
  auto request = only_request();
  EXPECT_EQ(request.body, R"({"identifier":"Alex\"\\","password":""})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "PelluxLauncher/1.1.3");
  // Sign-in carries neither the bearer header nor the token header.
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_FALSE(request.has_header("X-Pellux-Token"));
  // The new token replaces "old".
  EXPECT_EQ(*store->read(skins::kTokenService, skins::kTokenUser), "new-token");
}

TEST_F(SkinsAccount, RegisterSendsMembersAlphabetically) {
  server.route("POST", "/api/v1/auth/register", Reply::json({{"token", "t"}, {"user", kUser}}));
  auto user = skins::register_account("a@x.fr", "Alex", "pw");
  ASSERT_TRUE(user.ok()) << user.error();
  // The arguments come as email, username, password, yet the body's members are sorted by name.
  EXPECT_EQ(only_request().body, R"({"email":"a@x.fr","password":"pw","username":"Alex"})");
  EXPECT_TRUE(has_token());
}

TEST_F(SkinsAccount, FailedSignInKeepsTheEarlierToken) {
  store_token("old");
  server.route("POST", "/api/v1/auth/login", Reply::status_only(401));
  // A failing status with no body gives a text naming the service and the status.
  EXPECT_EQ(skins::login("a", "b").error(), "Pellux Skins: HTTP 401 Unauthorized");
  Reply refused = Reply::json({{"error", "Mot de passe incorrect"}});
  refused.status = 403;
  server.route("POST", "/api/v1/auth/login", refused);
  // A refusal whose body has an "error" member shows that member's text.
  EXPECT_EQ(skins::login("a", "b").error(), "Mot de passe incorrect");
  // 2xx without the token: the reading text, nothing stored.
  server.route("POST", "/api/v1/auth/register", Reply::json({{"user", kUser}}));
  EXPECT_EQ(skins::register_account("a", "b", "c").error(), net::kDecodeErrorText);
  EXPECT_EQ(*store->read(skins::kTokenService, skins::kTokenUser), "old");

  // The service accepts, but storing the token fails, and the store's error is returned.
  store->refuse_writes_of(std::string(skins::kTokenUser), "keyring refused");
  server.route("POST", "/api/v1/auth/register", Reply::json({{"token", "t"}, {"user", kUser}}));
  EXPECT_EQ(skins::register_account("a", "b", "c").error(), "keyring refused");

  server.stop();
  auto login = skins::login("a", "b");
  // Connection failures get a different prefix for sign-in and for registration.
  EXPECT_TRUE(login.error().starts_with("Connexion Pellux Skins impossible: ")) << login.error();
  auto reg = skins::register_account("a", "b", "c");
  EXPECT_TRUE(reg.error().starts_with("Inscription Pellux Skins impossible: ")) << reg.error();
  // After all these failures the earlier token is still in the store.
  EXPECT_EQ(*store->read(skins::kTokenService, skins::kTokenUser), "old");
}

TEST_F(SkinsAccount, MeRefusedWith401SignsOut) {
  store_token();
  // The handler builds a fresh 401 reply for each request.
  server.route("GET", "/api/v1/auth/me", [](const pellux::testing::LoggedRequest&) {
    Reply reply = Reply::json({{"error", "Session expirée"}});
    reply.status = 401;
    return reply;
  });
  auto first = skins::me();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first->has_value());
  // A 401 on the account check forgets the token.
  EXPECT_FALSE(has_token());
  auto second = skins::me();
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->has_value());
  // The second call finds no token, so only the first one reached the server.
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(SkinsAccount, MeAnswersTheUserOrKeepsTheTokenOnOtherFailures) {
  store_token();
  server.route("GET", "/api/v1/auth/me", Reply::json({{"user", kUser}}));
  auto user = skins::me();
  ASSERT_TRUE(user.ok()) << user.error();
  ASSERT_TRUE(user->has_value());
  EXPECT_EQ((*user)->email, "a@x.fr");
  // The account check authenticates with a bearer header holding the stored token.
  EXPECT_EQ(only_request().header("Authorization"), "Bearer tok-123");

  Reply down = Reply::json({{"error", "Service en maintenance"}});
  down.status = 500;
  server.route("GET", "/api/v1/auth/me", down);
  // A server error shows the reply's error text.
  EXPECT_EQ(skins::me().error(), "Service en maintenance");
  // A user without its email fails to decode.
  server.route("GET", "/api/v1/auth/me", Reply::json({{"user", {{"id", "u1"}, {"username", "A"}}}}));
  EXPECT_EQ(skins::me().error(), net::kDecodeErrorText);
  // Neither failure signs out; only a 401 does.
  EXPECT_TRUE(has_token());
}

TEST_F(SkinsAccount, LogoutTellsTheServiceThenAlwaysForgets) {
  store_token();
  server.route("POST", "/api/v1/auth/logout", Reply::status_only(500, "boom"));
  // The token is forgotten even though the service answers 500.
  skins::logout();
  EXPECT_FALSE(has_token());
  auto request = only_request();
  EXPECT_EQ(request.method, "POST");
  // Sign-out sends the token in its own header, unlike me(), which uses a bearer header.
  EXPECT_EQ(request.header("X-Pellux-Token"), "tok-123");

  store_token();
  server.stop();
  skins::logout();  // offline
  EXPECT_FALSE(has_token());
}
