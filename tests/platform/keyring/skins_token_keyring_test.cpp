// The cloud skins token on the real Secret Service: stored by sign-in, sent by the account check,
// removed by sign-out.
#include <gtest/gtest.h>

#include "pellux_skins/client.hpp"
#include "pellux_skins/commands.hpp"
#include "platform/credential_store.hpp"
#include "support/fixture_server.hpp"

using namespace pellux;
using pellux::testing::Reply;

TEST(SkinsTokenKeyring, SignInCheckAndSignOut) {
  // A null store makes the skins commands use the process-wide Secret Service store.
  platform::set_credential_store(nullptr);
  pellux::testing::FixtureServer server;
  // PELLUX_SKINS_API points the skins client at the fixture server for this scope.
  pellux::testing::ScopedEnv api("PELLUX_SKINS_API", server.base_url());
  const nlohmann::json user = {{"id", "u1"}, {"username", "Alex"}, {"email", "a@x.fr"}};
  // The token contains a non-ASCII character, so it must reach the keyring and come back
  // unchanged.
  server.route("POST", "/api/v1/auth/login", Reply::json({{"token", "keyring-token-é"}, {"user", user}}));
  server.route("GET", "/api/v1/auth/me", Reply::json({{"user", user}}));
  server.route("POST", "/api/v1/auth/logout", Reply::status_only(204));

  auto signed_in = skins::login("Alex", "pw");
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  // Sign-in stores the token under service "PelluxLauncher.Skins" and user "launcher-api-token".
  auto stored = platform::credential_store()->read("PelluxLauncher.Skins", "launcher-api-token");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, "keyring-token-é");

  auto me = skins::me();
  ASSERT_TRUE(me.ok()) << me.error();
  ASSERT_TRUE(me->has_value());
  // The second logged request is the account check, and it carries the stored token in
  // X-Pellux-Token.
  EXPECT_EQ(server.log().at(1).header("X-Pellux-Token"), "keyring-token-é");

  skins::logout();
  // Sign-out removes the keyring entry.
  EXPECT_FALSE(platform::credential_store()->read("PelluxLauncher.Skins", "launcher-api-token").ok());
  // The three requests are login, me and logout, and nothing else is sent.
  EXPECT_EQ(server.request_count(), 3u);
}
