// Account refresh and the active-account lookup: the fields written, the refresh token kept or
// replaced, the five-minute boundary, nothing written after a failure, and a removal that wins.
#include <gtest/gtest.h>

#include <future>

#include "auth/accounts.hpp"
#include "auth_fixture.hpp"
#include "net/form.hpp"
#include "records/settings.hpp"

namespace pellux::auth {
namespace {

using namespace pellux::testing;

using RefreshTest = AuthTest;

// Starts with "a" active and refreshes the other entry, so the result reports active false and the
// index keeps "a". The chain's xid and the ACTIVE skin's address replace the stored ones, while
// addedAt keeps its stored value.
TEST_F(RefreshTest, RenewsTheEntryAndTheTokens) {
  serve_chain();
  store_accounts({meta("a"), meta("uuid-1")}, "a");
  auto result = refresh_microsoft_account("uuid-1");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->id, "uuid-1");
  EXPECT_EQ(result->username, "Steve");
  EXPECT_EQ(result->skinUrl, "https://textures/b");
  EXPECT_EQ(result->xuid, "xid-9");
  EXPECT_FALSE(result->active);
  EXPECT_EQ(result->addedAt, "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(result->lastRefreshAt, kNowText);

  auto stored = index();
  EXPECT_EQ(stored.activeId, "a");
  ASSERT_EQ(stored.accounts.size(), 2u);
  EXPECT_EQ(stored.accounts[0], meta("a"));
  // The login step answers expires_in 3600 seconds, which is stored in milliseconds as kNowMs +
  // 3600 × 1000.
  EXPECT_EQ(stored.accounts[1].minecraftExpiresAt, kNowMs + 3600000u);
  EXPECT_EQ(secret("uuid-1", "ms-refresh"), "ms-refresh-2");
  EXPECT_EQ(secret("uuid-1", "mc-access"), "mc-access-2");

  // The refresh token sent is the one store_accounts saved, "uuid-1-refresh". The form keeps the
  // field order shown and encodes the space in the scope as "+".
  auto sent = last(kTokenPath);
  EXPECT_EQ(sent.body, "client_id=" + std::string(records::kBuiltInMicrosoftClientId) +
                           "&grant_type=refresh_token&refresh_token=uuid-1-refresh"
                           "&scope=XboxLive.signin+XboxLive.offline_access");
  // header_names drops host and content-length, so the form's content type is the only header this
  // request sets itself.
  EXPECT_EQ(header_names(sent), (std::vector<std::string>{"content-type"}));
}

// The token reply carries a null refresh token, so the stored one stays. XSTS sends no claims and
// the profile has no skins, so xuid and skinUrl are cleared rather than kept.
TEST_F(RefreshTest, KeepsTheRefreshTokenAndClearsWhatTheChainLacks) {
  serve_chain({{"id", "uuid-1"}, {"name", "Steve"}});
  server.route("POST", kTokenPath, Reply::json({{"access_token", "ms-access"}, {"refresh_token", nullptr}}));
  server.route("POST", kXstsPath, Reply::json({{"Token", "xsts-token"}}));
  server.route("POST", kLoginPath, Reply::json({{"access_token", "mc-access-3"}}));
  set_now_ms(-5000);  // a clock before 1970 counts as 0
  store_accounts({meta("uuid-1")}, std::nullopt);
  auto result = refresh_microsoft_account("uuid-1");
  ASSERT_TRUE(result.ok()) << result.error();
  auto stored = index().accounts.at(0);
  EXPECT_FALSE(stored.xuid.has_value());
  EXPECT_FALSE(stored.skinUrl.has_value());
  // The clock is clamped to 0 and the login reply has no expires_in, so the default lifetime of
  // 86400 seconds gives 0 + 86400 × 1000.
  EXPECT_EQ(stored.minecraftExpiresAt, 86400000u);
  EXPECT_EQ(secret("uuid-1", "ms-refresh"), "uuid-1-refresh");
  EXPECT_EQ(secret("uuid-1", "mc-access"), "mc-access-3");
}

TEST_F(RefreshTest, FailuresWriteNothing) {
  serve_chain();
  store_accounts({meta("a")}, "a");
  std::string before = accounts_file();
  auto entries = creds->entries();

  // An unknown id fails before any request reaches the server.
  auto missing = refresh_microsoft_account("x");
  EXPECT_EQ(missing.error(), "Compte introuvable.");
  EXPECT_EQ(server.request_count(), 0u);

  server.route("POST", kTokenPath, Reply::status_only(400, R"({"error":"invalid_grant"})"));
  EXPECT_EQ(refresh_microsoft_account("a").error(), "invalid_grant");
  serve_chain();
  server.route("GET", kProfilePath, Reply::status_only(404, R"({"error":"NOT_FOUND"})"));
  EXPECT_EQ(refresh_microsoft_account("a").error(),
            "Impossible de récupérer le profil Minecraft. Vérifie que le compte possède Java Edition.");
  serve_chain();
  server.route("POST", kTokenPath, Reply::json({{"refresh_token", "r"}}));
  // A token reply with no access token fails too. After all three failures, the accounts file and
  // the keyring still match the snapshots exactly.
  EXPECT_FALSE(refresh_microsoft_account("a").ok());
  EXPECT_EQ(accounts_file(), before);
  EXPECT_EQ(creds->entries(), entries);

  // The keyring now fails every read, so the stored refresh token cannot be loaded; the store's
  // text follows the prefix.
  creds->fail_with("keyring locked");
  auto no_tokens = refresh_microsoft_account("a");
  EXPECT_EQ(no_tokens.error(), "Refresh token Microsoft introuvable: keyring locked");
}

TEST_F(RefreshTest, AccountRemovedDuringTheRequestsStaysRemoved) {
  serve_chain();
  store_accounts({meta("a"), meta("uuid-1")}, "uuid-1");
  // The gate holds the token reply until it is opened, so the removal lands between the first
  // request and any write.
  auto gate = std::make_shared<Gate>();
  server.route("POST", kTokenPath,
               Reply::json({{"access_token", "ms-access"}, {"refresh_token", "ms-refresh-2"}}).with_gate(gate));
  auto refresh = std::async(std::launch::async, [] { return refresh_microsoft_account("uuid-1"); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  ASSERT_TRUE(storage::remove_account_body("uuid-1").ok());
  std::string after_removal = accounts_file();
  gate->open();
  auto result = refresh.get();
  EXPECT_EQ(result.error(), "Compte introuvable.");
  EXPECT_EQ(accounts_file(), after_removal);
  EXPECT_EQ(index().accounts.size(), 1u);
  EXPECT_EQ(secret("uuid-1", "ms-refresh"), "<none>");
  EXPECT_EQ(secret("uuid-1", "mc-access"), "<none>");
}

// The active account is switched to "a" while the profile request is held. The refresh then
// rewrites only its own entry, so activeId stays "a".
TEST_F(RefreshTest, WritesOverChangesMadeMeanwhileOnlyForItsOwnEntry) {
  serve_chain();
  store_accounts({meta("a"), meta("uuid-1")}, "uuid-1");
  auto gate = std::make_shared<Gate>();
  server.route("GET", kProfilePath, Reply::json(default_profile()).with_gate(gate));
  auto refresh = std::async(std::launch::async, [] { return refresh_microsoft_account("uuid-1"); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  ASSERT_TRUE(storage::set_active_account_body("a").ok());
  gate->open();
  ASSERT_TRUE(refresh.get().ok());
  EXPECT_EQ(index().activeId, "a");
}

using ActiveAccountTest = AuthTest;

// The margin is 300000 ms. An expiry exactly 300000 ms after now keeps the stored token, while
// 299999 ms refreshes, and so does an expiry of 0.
TEST_F(ActiveAccountTest, RefreshesOnlyInsideTheMargin) {
  struct Case {
    std::uint64_t expires_at;
    bool refreshed;
  };
  const Case cases[] = {
      {kNowMs + 300000, false},
      {kNowMs + 299999, true},
      {0, true},
      {kNowMs + 3600000, false},
  };
  serve_chain({{"id", "a"}, {"name", "Steve"}});
  for (const auto& c : cases) {
    server.clear_log();
    // Each case rewrites the index and tokens, and clear_log resets the count of requests to the
    // token path.
    store_accounts({meta("a", c.expires_at)}, "a");
    auto result = get_active_account_fresh();
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(server.count(kTokenPath), c.refreshed ? 1u : 0u) << c.expires_at;
    // Without a refresh, the answer carries the token "a-access" and the username "Old a" that the
    // fixture stored.
    EXPECT_EQ((*result)->access_token, c.refreshed ? "mc-access-2" : "a-access");
    EXPECT_EQ((*result)->username, c.refreshed ? "Steve" : "Old a");
    EXPECT_EQ((*result)->uuid, "a");
  }
}

// Two users of one near-expiry account at once (a launch and the social sign-in): one token request
// and one chain; the second caller gets the tokens the first stored.
TEST_F(ActiveAccountTest, TwoCallersShareOneRefresh) {
  serve_chain({{"id", "a"}, {"name", "Steve"}});
  store_accounts({meta("a", 0)}, "a");
  auto gate = std::make_shared<Gate>();
  server.route("POST", kTokenPath,
               Reply::json({{"access_token", "ms-access"}, {"refresh_token", "ms-refresh-2"}}).with_gate(gate));
  auto first = std::async(std::launch::async, [] { return get_active_account_fresh(); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  // get_account_fresh takes the id and the text for a missing account, and it answers the account
  // itself rather than an optional.
  auto second = std::async(std::launch::async, [] { return get_account_fresh("a", kAccountNotFoundText); });
  // The second caller must not reach the token endpoint while the first one's request is held, so
  // waiting 500 ms for a second arrival has to time out.
  EXPECT_FALSE(gate->wait_arrivals(2, std::chrono::milliseconds(500)));
  gate->open();
  auto one = first.get();
  auto two = second.get();
  ASSERT_TRUE(one.ok() && one->has_value()) << one.error();
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ((*one)->access_token, "mc-access-2");
  EXPECT_EQ(two->access_token, "mc-access-2");
  EXPECT_EQ(server.count(kTokenPath), 1u);
  EXPECT_EQ(server.count(kLoginPath), 1u);
  EXPECT_EQ(secret("a", "ms-refresh"), "ms-refresh-2");
}

TEST_F(ActiveAccountTest, ChoosesTheAccountToActFor) {
  // With no accounts stored, the answer is ok and empty rather than an error.
  auto none = get_active_account_fresh();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  // With no active id, the first account is used; its expiry is an hour away, so it is not
  // refreshed.
  store_accounts({meta("first"), meta("second")}, std::nullopt);
  auto first = get_active_account_fresh();
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ((*first)->uuid, "first");
  EXPECT_EQ((*first)->xuid, "old-xid");

  // An active id that names no stored account is an error, not a fallback to the first account.
  store_accounts({meta("first"), meta("second")}, "gone");
  EXPECT_EQ(get_active_account_fresh().error(), "Compte actif introuvable.");

  // When an expired active account fails to refresh, the token endpoint's error text is passed
  // through.
  store_accounts({meta("first", 0)}, "first");
  server.route("POST", kTokenPath, Reply::status_only(400, R"({"error":"invalid_grant"})"));
  EXPECT_EQ(get_active_account_fresh().error(), "invalid_grant");
}

TEST(AccountHelpers, FindAndExpiry) {
  std::vector<records::Account> list(3);
  list[0].id = "a";
  list[1].id = "b";
  list[1].username = "first b";
  list[2].id = "b";
  // Two entries share "b" and the first one is returned; the lookup is case-sensitive.
  EXPECT_EQ(find_account_by_id(list, "b")->username, "first b");
  EXPECT_FALSE(find_account_by_id(list, "B").has_value());
  util::testing::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1000)); });
  // With the clock at 1000 ms, a lifetime of 1 second gives 1000 + 1000. The largest lifetime
  // saturates at the maximum instead of wrapping.
  EXPECT_EQ(expiry_after(1), 2000u);
  EXPECT_EQ(expiry_after(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::uint64_t>::max());
  util::testing::set_clock(nullptr);
}

}  // namespace
}  // namespace pellux::auth
