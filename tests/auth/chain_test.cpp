// The services chain against fake Xbox Live, XSTS and Minecraft services: exact bodies and header
// sets, the claims rules, the lifetime default and both error-text tables.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "auth/microsoft_sign_in.hpp"
#include "auth/xbox_chain.hpp"
#include "auth_fixture.hpp"
#include "net/http.hpp"

namespace pellux::auth {
namespace {

using pellux::testing::AuthTest;
using pellux::testing::header_names;
using pellux::testing::Reply;
using namespace pellux::testing;

using ChainTest = AuthTest;

// The chain sends four requests in order: user authentication, XSTS, Minecraft login, then
// profile. It starts from a Microsoft access token, so nothing goes to the token path.
TEST_F(ChainTest, SendsExactBodiesAndHeadersAndReadsTheResult) {
  serve_chain();
  auto result = xbox_minecraft_login_chain("ms-access");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->access_token, "mc-access-2");
  EXPECT_EQ(result->expires_in, 3600u);
  EXPECT_EQ(result->profile.id, "uuid-1");
  EXPECT_EQ(result->profile.name, "Steve");
  ASSERT_TRUE(result->profile.skins.has_value());
  EXPECT_EQ(result->profile.skins->size(), 2u);
  EXPECT_EQ(result->xuid, "xid-9");

  auto log = server.log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].path, kUserAuthPath);
  // The ticket is the Microsoft access token prefixed with "d=". The body is compared as exact
  // text, so both key order and spacing are fixed.
  EXPECT_EQ(log[0].body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-access","SiteName":"user.auth.xboxlive.com"},)"
            R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(log[1].path, kXstsPath);
  EXPECT_EQ(log[1].body,
            R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["user-token"]},)"
            R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  EXPECT_EQ(log[2].path, kLoginPath);
  // The identity token joins the user hash from the first step with the XSTS token, as "XBL3.0
  // x=<uhs>;<token>".
  EXPECT_EQ(log[2].body, R"({"identityToken":"XBL3.0 x=hash-1;xsts-token"})");
  EXPECT_EQ(log[3].path, kProfilePath);
  EXPECT_EQ(log[3].method, "GET");

  using Names = std::vector<std::string>;
  // Only the two Xbox posts carry the contract version header. The Minecraft login sends only
  // content type and accept, and the profile GET sends only the bearer token from the login.
  for (int i : {0, 1}) {
    EXPECT_EQ(header_names(log[i]), (Names{"content-type", "accept", "x-xbl-contract-version"})) << i;
    EXPECT_EQ(log[i].header("x-xbl-contract-version"), "1");
    EXPECT_EQ(log[i].header("accept"), "application/json");
    EXPECT_EQ(log[i].header("content-type"), "application/json");
  }
  EXPECT_EQ(header_names(log[2]), (Names{"content-type", "accept"}));
  EXPECT_EQ(header_names(log[3]), (Names{"authorization"}));
  EXPECT_EQ(log[3].header("authorization"), "Bearer mc-access-2");
}

TEST_F(ChainTest, UsesTheLastClaimsEntryAndDefaultsTheLifetime) {
  serve_chain();
  server.route("POST", kUserAuthPath,
               Reply::json({{"Token", "t"}, {"DisplayClaims", {{"xui", {{{"uhs", "first"}}, {{"uhs", "second"}}}}}}}));
  server.route("POST", kXstsPath, Reply::json({{"Token", "x"}}));  // no claims: no xuid, no failure
  server.route("POST", kLoginPath, Reply::json({{"access_token", "mc"}}));
  server.route("GET", kProfilePath, Reply::json({{"id", "u"}, {"name", "n"}}));
  auto result = xbox_minecraft_login_chain("ms");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(last(kLoginPath).body, R"({"identityToken":"XBL3.0 x=second;x"})");
  // No expires_in in the login reply gives the default of 86400 seconds.
  EXPECT_EQ(result->expires_in, 86400u);
  EXPECT_FALSE(result->xuid.has_value());
  EXPECT_FALSE(result->profile.skins.has_value());
}

TEST_F(ChainTest, ClaimsFailuresStopBeforeXsts) {
  struct Case {
    nlohmann::json reply;
    std::string text;
  };
  // A missing DisplayClaims and an empty xui list both give the claims text. A last entry with
  // only xid gives the user-hash text, even though the first entry has a uhs.
  const Case cases[] = {
      {{{"Token", "t"}}, "Xbox Live n'a pas renvoyé les claims attendus."},
      {{{"Token", "t"}, {"DisplayClaims", {{"xui", nlohmann::json::array()}}}},
       "Xbox Live n'a pas renvoyé les claims attendus."},
      {{{"Token", "t"}, {"DisplayClaims", {{"xui", {{{"uhs", "h"}}, {{"xid", "x"}}}}}}},
       "Xbox Live n'a pas renvoyé de user hash."},
  };
  serve_chain();
  for (const auto& c : cases) {
    server.clear_log();
    server.route("POST", kUserAuthPath, Reply::json(c.reply));
    auto result = xbox_minecraft_login_chain("ms");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    // A single request means the chain stopped at the user authentication step.
    EXPECT_EQ(server.request_count(), 1u);
  }
}

TEST_F(ChainTest, ServiceErrorTexts) {
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  // The text comes from errorMessage, else Message, else error. A null errorMessage ends the
  // search, as the "ignored" case shows. A blank or non-string value gives the general text.
  const Case cases[] = {
      {401, R"({"errorMessage":"bad ticket","Message":"m","error":"e"})", "bad ticket"},
      {401, R"({"Message":"only message"})", "only message"},
      {401, R"({"error":"only error"})", "only error"},
      {401, R"({"errorMessage":null,"Message":"ignored"})", "Erreur service Microsoft/Xbox/Minecraft"},
      // An empty text of the reply is never shown: the general text stands for it.
      {401, R"({"Message":""})", "Erreur service Microsoft/Xbox/Minecraft"},
      {401, R"({"Message":"  \n "})", "Erreur service Microsoft/Xbox/Minecraft"},
      // The one reader of bodies refuses this nesting: no text to show, as for a body that is no JSON.
      {401, R"({"Message":"deep","x":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "Erreur service Microsoft/Xbox/Minecraft"},
      {500, "plain text", "Erreur service Microsoft/Xbox/Minecraft"},
      {400, R"({"errorMessage":5})", "Erreur service Microsoft/Xbox/Minecraft"},
  };
  serve_chain();
  for (const auto& c : cases) {
    // The same rules at every POST step; the login step stands for them here.
    server.route("POST", kLoginPath, Reply::status_only(c.status, c.body));
    auto result = xbox_minecraft_login_chain("ms");
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), c.text) << c.body;
  }
  // When Message has text, it wins over the XErr code.
  server.route("POST", kUserAuthPath, Reply::status_only(400, R"({"XErr":1,"Message":"xbox says no"})"));
  EXPECT_EQ(xbox_minecraft_login_chain("ms").error(), "xbox says no");
  // An XErr code with an empty Message selects the code's own text, here at the very first step.
  server.route("POST", kUserAuthPath, Reply::status_only(401, R"({"XErr":2148916233,"Message":""})"));
  // The codes hold at every POST step, the user authentication too.
  EXPECT_TRUE(xbox_minecraft_login_chain("ms").error().starts_with("Ce compte Microsoft n'a pas encore de profil Xbox."));
  server.route("POST", kUserAuthPath, Reply::json({{"NoToken", 1}}));
  auto undecodable = xbox_minecraft_login_chain("ms");
  ASSERT_FALSE(undecodable.ok());
  // A success reply without "Token" fails with a decode error that names the missing field.
  EXPECT_NE(undecodable.error().find("Token"), std::string::npos) << undecodable.error();
}

// XSTS refusals as Xbox Live sends them: 401, no text in "Message" (empty, blank, null or no such
// key), the code in "XErr".
TEST_F(ChainTest, XstsRefusalsWithAnEmptyMessageSayWhatToDo) {
  struct Case {
    std::uint64_t xerr;
    std::string text;
  };
  // Two codes share this text.
  const std::string adult =
      "Ce compte doit passer la vérification d'âge adulte de Xbox. Fais-la en te connectant sur xbox.com, puis "
      "réessaie.";
  // An unknown code falls back to the general text with "(XErr <code>)" appended.
  const Case cases[] = {
      {2148916227, "Ce compte est suspendu sur Xbox Live. Consulte xbox.com/fr-FR/support pour en connaître la raison."},
      {2148916229,
       "Ce compte est restreint : un parent doit autoriser le jeu en ligne dans les paramètres de la famille Microsoft "
       "(account.microsoft.com/family), puis réessaie."},
      {2148916233,
       "Ce compte Microsoft n'a pas encore de profil Xbox. Crée-le en te connectant une fois sur xbox.com (ou sur "
       "minecraft.net), puis réessaie."},
      {2148916234,
       "Ce compte n'a pas encore accepté les conditions d'utilisation de Xbox. Connecte-toi une fois sur xbox.com pour "
       "les accepter, puis réessaie."},
      {2148916235,
       "Xbox Live n'est pas disponible dans le pays ou la région de ce compte Microsoft. Utilise un compte d'un pays "
       "où Xbox Live est proposé."},
      {2148916236, adult},
      {2148916237, adult},
      {2148916238,
       "Ce compte appartient à un mineur : un adulte doit l'ajouter à une famille Microsoft "
       "(account.microsoft.com/family) avant qu'il puisse jouer, puis réessaie."},
      {2148916239, "Erreur service Microsoft/Xbox/Minecraft (XErr 2148916239)"},
  };
  // The four ways of having no text: empty, blank with a tab and a no-break space, null, and no
  // key at all.
  const std::optional<nlohmann::json> messages[] = {"", " \t\u00a0", nullptr, std::nullopt};
  serve_chain();
  for (const auto& c : cases) {
    for (const auto& message : messages) {
      nlohmann::json refusal = {
          {"Identity", "0"}, {"XErr", c.xerr}, {"Redirect", "https://start.ui.xboxlive.com/CreateAccount"}};
      if (message) refusal["Message"] = *message;
      server.route("POST", kXstsPath, Reply::status_only(401, refusal.dump()));
      auto result = xbox_minecraft_login_chain("ms");
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.text) << refusal.dump();
    }
  }
  // None of these refusals goes on to the login step.
  EXPECT_EQ(server.count(kLoginPath), 0u);
}

TEST_F(ChainTest, ProfileErrorTexts) {
  const std::string java = "Impossible de récupérer le profil Minecraft. Vérifie que le compte possède Java Edition.";
  struct Case {
    int status;
    std::string body;
    std::string text;
  };
  // For the profile, a 404 and a 500 with a non-JSON body give the Java Edition hint. At 401, a
  // non-blank errorMessage wins, then error, while Message is never read.
  const Case cases[] = {
      // Mojang's own reply for an account without the game: its English text gives way to the hint.
      {404,
       R"({"path":"/minecraft/profile","errorType":"NOT_FOUND","error":"NOT_FOUND",)"
       R"("errorMessage":"The server has not found anything matching the request URI",)"
       R"("developerMessage":"The server has not found anything matching the request URI"})",
       java},
      {404, R"({"error":"NOT_FOUND"})", java},
      {401, R"({"Message":"ignored here"})", java},
      {401, R"({"error":"NOT_FOUND","errorMessage":"no profile"})", "no profile"},
      {401, R"({"error":"UNAUTHORIZED"})", "UNAUTHORIZED"},
      {401, R"({"errorMessage":""})", java},
      {401, R"({"errorMessage":" \t"})", java},
      {500, "<html>", java},
  };
  serve_chain();
  for (const auto& c : cases) {
    server.route("GET", kProfilePath, Reply::status_only(c.status, c.body));
    auto result = xbox_minecraft_login_chain("ms");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text) << c.body;
  }
  server.route("GET", kProfilePath, Reply::json({{"id", "u"}}));
  auto no_name = xbox_minecraft_login_chain("ms");
  ASSERT_FALSE(no_name.ok());
  // A profile without a name fails to decode, and the error text names the field.
  EXPECT_NE(no_name.error().find("name"), std::string::npos) << no_name.error();
}

TEST_F(ChainTest, TransferFailureGivesTheClientText) {
  serve_chain();
  // The server sends part of a 200-byte body and then closes the connection. The error is of kind
  // Network, it names the XSTS path, and the chain stops there.
  server.route("POST", kXstsPath, Reply::close_mid_body(std::string(200, 'x')));
  auto result = xbox_minecraft_login_chain("ms");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.kind(), ErrorKind::Network);
  EXPECT_NE(result.error().find("/xsts/authorize"), std::string::npos) << result.error();
  EXPECT_EQ(server.count(kLoginPath), 0u);
}

// A reply past the ceiling of service replies stops as soon as its length says so, at every step:
// the Microsoft token, the Xbox and XSTS posts, the Minecraft login and the profile.
TEST_F(ChainTest, RepliesPastTheServiceCeilingAreRefusedUnread) {
  // The token step is not part of the chain, so its path is called directly through
  // request_microsoft_token.
  for (const char* path : {kTokenPath, kUserAuthPath, kXstsPath, kLoginPath, kProfilePath}) {
    SCOPED_TRACE(path);
    serve_chain();
    Reply huge = Reply::huge(net::kServiceReplyCeiling + 1);
    // "*" matches any method, so the GET for the profile and the POSTs all get the oversize reply.
    server.route("*", path, huge);
    const std::string url = server.url(path);
    std::string error;
    if (path == std::string(kTokenPath)) {
      auto token = request_microsoft_token(url, {});
      ASSERT_FALSE(token.ok());
      error = token.error();
    } else {
      auto chain = xbox_minecraft_login_chain("ms");
      ASSERT_FALSE(chain.ok());
      error = chain.error();
    }
    // The text gives the ceiling in bytes, 67108864, which is 64 × 1024 × 1024, followed by the
    // address that was asked.
    EXPECT_EQ(error, "Réponse trop volumineuse (plus de 67108864 octets) — " + url);
    // Fewer than 8 × 2^20 bytes were sent before the client stopped, so the refusal comes from the
    // declared length and not from reading the body.
    EXPECT_LT(huge.sent->load(), 8u << 20);
  }
}

}  // namespace
}  // namespace pellux::auth
