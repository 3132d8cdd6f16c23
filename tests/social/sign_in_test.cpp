// The sign-in: the account it acts for, what it stores and publishes, its failures (and what each
// leaves behind), and the own key: created once, read strictly, never replaced on a doubt.
#include <gtest/gtest.h>

#include <future>

#include "records/codec.hpp"
#include "social/client.hpp"
#include "social/e2ee_keys.hpp"
#include "social_fixture.hpp"
#include "util/base64.hpp"

namespace pellux::social {
namespace {

using pellux::testing::FakeSocialService;
using pellux::testing::Reply;

using SignInTest = SocialTest;

// The fake's name for the sign-in action, used to count its requests and override its reply.
const std::string kSignIn(FakeSocialService::kSignInAction);

// Turns each pair of hex digits into one byte; a trailing odd digit is skipped.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Swaps the standard base64 characters "+" and "/" for "-" and "_", giving key text the strict
// reader must refuse.
std::string url_safe(std::string text) {
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

TEST_F(SignInTest, StoresTheSessionPublishesTheKeyAndAnswersTheUser) {
  // The extra fields feed the fake's user. "email" must not reach the answer, and "online" false
  // replaces the default true.
  add_account("uuid-a", "Alex", "mc-a", {{"email", "alex@example.com"}, {"online", false}});
  auto user = social_login();
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(records::to_compact(*user), R"({"uuid":"uuid-a","username":"Alex","skinUrl":null,"online":false})");

  // The session kept in the credential store is exactly the one the fake issued.
  EXPECT_EQ(entry("PelluxLauncherSocial", "uuid-a"), social.session_of("uuid-a"));
  auto own = entry("PelluxLauncherSocialE2EE", "uuid-a");
  ASSERT_TRUE(own.has_value());
  // The own key is 32 bytes in base64. The published public key is 44 characters, the padded
  // base64 of 32 bytes: 11 groups of 4.
  EXPECT_EQ(util::base64_decode(*own).value().size(), 32u);
  auto published = social.public_key_of("uuid-a");
  ASSERT_TRUE(published.has_value());
  ASSERT_TRUE(published->is_string());
  EXPECT_EQ(published->get<std::string>().size(), 44u);

  auto sign_in = social.requests(kSignIn);
  ASSERT_EQ(sign_in.size(), 1u);
  // The sign-in sends only the Minecraft token as a plain JSON body, without the action wrapper,
  // session header or Authorization.
  EXPECT_EQ(sign_in[0].body, R"({"minecraftAccessToken":"mc-a"})");
  EXPECT_FALSE(sign_in[0].has_header("X-Pellux-Social-Token"));
  EXPECT_FALSE(sign_in[0].has_header("Authorization"));
  EXPECT_EQ(sign_in[0].header("Content-Type"), "application/json");
  auto key_set = social.requests("e2ee_key_set");
  ASSERT_EQ(key_set.size(), 1u);
  // The publication uses the usual action/data form with the public key as its only field.
  EXPECT_EQ(key_set[0].body, R"({"action":"e2ee_key_set","data":{"publicKey":")" + published->get<std::string>() + "\"}}");

  // A second sign-in replaces the session and publishes the same key again.
  std::string first_session = *social.session_of("uuid-a");
  // Signing in again gets a new session but keeps the own key, so the published key is unchanged.
  ASSERT_TRUE(social_login().ok());
  EXPECT_NE(*social.session_of("uuid-a"), first_session);
  EXPECT_EQ(entry("PelluxLauncherSocial", "uuid-a"), social.session_of("uuid-a"));
  EXPECT_EQ(entry("PelluxLauncherSocialE2EE", "uuid-a"), own);
  EXPECT_EQ(social.public_key_of("uuid-a"), published);
}

TEST_F(SignInTest, PublishesThePublicKeyOfTheStoredOwnKey) {
  // RFC 7748, section 6.1: Alice's private key and public key.
  std::string alice = hex_bytes("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  std::string alice_public = hex_bytes("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  add_account("a", "Alex", "mc-a");
  // A stored own key is used as it is, and the public key is derived from it, checked against a
  // known X25519 pair.
  ASSERT_TRUE(creds->write("PelluxLauncherSocialE2EE", "a", util::base64_encode(alice)).ok());
  ASSERT_TRUE(social_login().ok());
  EXPECT_EQ(social.public_key_of("a"), util::base64_encode(alice_public));
  EXPECT_EQ(entry("PelluxLauncherSocialE2EE", "a"), util::base64_encode(alice));
}

TEST_F(SignInTest, WithoutAnAccountNothingIsSent) {
  auto result = social_login();
  EXPECT_EQ(result.error(), "Connecte un compte Microsoft/Minecraft d\u2019abord.");
  EXPECT_EQ(social.server().request_count(), 0u);
}

// Each case fails before anything is stored. A 403 gives its "error" text, or the generic text if
// it has none. A 500 gives the generic text even with "ok":true. A 200 without a string token
// gives "Token social manquant". A non-JSON reply gives its status line and raw body.
TEST_F(SignInTest, RefusalsAndMissingTokensStoreNothing) {
  add_account("a", "Alex", "mc-a");
  struct Case {
    Reply reply;
    std::string error;
  };
  auto status = [](int code, nlohmann::json body) {
    Reply reply = Reply::json(std::move(body));
    reply.status = code;
    return reply;
  };
  const Case cases[] = {
      {status(403, {{"ok", false}, {"error", "Compte banni"}}), "Compte banni"},
      {status(403, {{"ok", false}}), "Authentification Pellux Social impossible"},
      {status(500, {{"ok", true}, {"data", {{"token", "t"}}}}), "Authentification Pellux Social impossible"},
      {status(200, {{"ok", true}, {"data", {{"user", nullptr}}}}), "Token social manquant"},
      {status(200, {{"ok", true}, {"data", {{"token", 5}}}}), "Token social manquant"},
      {status(200, {{"ok", true}}), "Token social manquant"},
      {Reply::status_only(502, "<html>down</html>"), "Réponse Pellux Social invalide (502 Bad Gateway): <html>down</html>"},
  };
  for (const Case& c : cases) {
    social.override_action(kSignIn, c.reply);
    EXPECT_EQ(social_login().error(), c.error);
  }
  // Only the refresh and Minecraft tokens from add_account remain. No session or own key was
  // written, and nothing was published.
  EXPECT_EQ(creds->entries().size(), 2u);  // the account's two tokens only
  EXPECT_TRUE(social.requests("e2ee_key_set").empty());
}

TEST_F(SignInTest, LaterFailuresKeepTheStoredSession) {
  add_account("a", "Alex", "mc-a");
  // A token without a user: stored, published, then the reader's text.
  social.override_action(kSignIn, Reply::json({{"ok", true}, {"data", {{"token", "sess-only"}}}}));
  // Listed as a secret so TearDown checks that no log line holds it.
  secrets.push_back("sess-only");
  // The publication is given a fixed success, so only the missing user can fail.
  social.override_action("e2ee_key_set", Reply::json({{"ok", true}}));
  auto no_user = social_login();
  // The session is stored and the key published before the user is read, so the null user fails
  // last, with the decoder's text.
  EXPECT_EQ(no_user.error(), records::from_tree<records::SocialUser>(nullptr).error());
  EXPECT_FALSE(no_user.error().empty());
  EXPECT_EQ(entry("PelluxLauncherSocial", "a"), "sess-only");
  EXPECT_EQ(social.requests("e2ee_key_set").size(), 1u);

  // The publication refused: its text, the session kept.
  social.override_action(kSignIn, std::nullopt);
  social.override_action("e2ee_key_set", Reply::json({{"ok", false}, {"error", "Clé refusée"}}));
  EXPECT_EQ(social_login().error(), "Clé refusée");
  EXPECT_EQ(entry("PelluxLauncherSocial", "a"), social.session_of("a"));
}

// Writes for user "a" are refused, so storing the session fails. The text is both logged with its
// prefix and answered, and no key is published.
TEST_F(SignInTest, ASessionThatCannotBeStoredIsLoggedAndAnswered) {
  add_account("a", "Alex", "mc-a");
  creds->refuse_writes_of("a", "Platform secure storage failure: full");
  EXPECT_EQ(social_login().error(), "Platform secure storage failure: full");
  auto lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[Pellux Social] erreur stockage Credential Manager: Platform secure storage failure: full"),
            lines.end());
  EXPECT_TRUE(social.requests("e2ee_key_set").empty());
}

TEST_F(SignInTest, AnOwnKeyInDoubtIsNeitherReplacedNorPublished) {
  add_account("a", "Alex", "mc-a");
  struct Case {
    std::string stored;
    std::string error;
  };
  // The own key must be the padded, standard base64 of exactly 32 bytes. 31 or 33 bytes fail, as
  // do 43 characters, a trailing newline and an empty entry. Three 0xfb bytes encode to "+/v7",
  // which url_safe turns into "-_v7".
  const Case cases[] = {
      {util::base64_encode(std::string(31, 'k')), "Clé E2EE locale invalide"},
      {util::base64_encode(std::string(33, 'k')), "Clé E2EE locale invalide"},
      {util::base64_encode(std::string(32, 'k')).substr(0, 43), "Clé E2EE locale invalide"},  // "=" missing
      {url_safe(util::base64_encode(std::string(32, '\xfb'))), "Clé E2EE locale invalide"},
      {util::base64_encode(std::string(32, 'k')) + "\n", "Clé E2EE locale invalide"},
      {"", "Clé E2EE locale invalide"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(creds->write("PelluxLauncherSocialE2EE", "a", c.stored).ok());
    EXPECT_EQ(social_login().error(), c.error) << c.stored;
    // A stored key that fails to read is left exactly as it was, not replaced by a fresh one.
    EXPECT_EQ(entry("PelluxLauncherSocialE2EE", "a"), c.stored);
  }
  ASSERT_TRUE(creds->remove("PelluxLauncherSocialE2EE", "a").ok());
  // With the entry absent but reads failing, the failure is not taken for "no key", so no new key
  // is created.
  creds->fail_reads_of("PelluxLauncherSocialE2EE", "Couldn't access platform secure storage: locked");
  EXPECT_EQ(social_login().error(), "Couldn't access platform secure storage: locked");
  EXPECT_FALSE(entry("PelluxLauncherSocialE2EE", "a").has_value());
  EXPECT_TRUE(social.requests("e2ee_key_set").empty());
  // The session was stored before the key step failed and stays in place.
  EXPECT_EQ(entry("PelluxLauncherSocial", "a"), social.session_of("a"));
}

TEST_F(SignInTest, OverlappingFirstUsesMakeOneKey) {
  std::vector<std::future<Result<SecretKey>>> runs;
  // Four threads ask for the key of a user with none stored at the same moment. All must get the
  // one key, and only it is stored.
  for (int i = 0; i < 4; ++i) runs.push_back(std::async(std::launch::async, [] { return load_local_e2ee_key("u"); }));
  std::vector<std::string> keys;
  for (auto& run : runs) {
    auto key = run.get();
    ASSERT_TRUE(key.ok()) << key.error();
    keys.emplace_back(key->view());
  }
  for (const std::string& key : keys) EXPECT_EQ(key, keys[0]);
  EXPECT_EQ(entry("PelluxLauncherSocialE2EE", "u"), util::base64_encode(keys[0]));
}

}  // namespace
}  // namespace pellux::social
