// Profile skins: the list built from the profile and the names file, apply and upload requests
// (body, multipart parts), the upload's checks in order, and the account's skin address after.
#include <gtest/gtest.h>

#include "auth/profile_skins.hpp"
#include "auth_fixture.hpp"
#include "util/base64.hpp"

namespace pellux::auth {
namespace {

using namespace pellux::testing;

// A PNG head: signature, IHDR length and type, then width and height.
std::string png(std::uint32_t width, std::uint32_t height, std::size_t total = 24) {
  // The head is 16 bytes: the 8-byte PNG signature, then the IHDR chunk's 4-byte length (13) and
  // its type. The length is passed explicitly because the literal holds NUL bytes, which would
  // otherwise end the string early.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height}) {
    // Width, then height, each as 4 big-endian bytes (shift 24, 16, 8, 0). For example, 64 becomes
    // 00 00 00 40, so the default result is exactly 24 bytes.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  }
  // Pads with zeros up to `total` but never cuts the 24-byte head. That is why `png(64,
  // 64).substr(0, 23)` below is one byte too short to hold the height.
  bytes.resize(std::max(total, bytes.size()), '\0');
  return bytes;
}

class SkinsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    store_accounts({meta("uuid-1"), meta("other")}, "uuid-1");
    server.route("GET", kProfilePath, Reply::json(default_profile()));
    server.route("POST", kSkinsPath, Reply::json({{"id", "uuid-1"}}));
  }
};

TEST_F(SkinsTest, ListsTheProfileSkinsWithTheirNames) {
  // Names are looked up by skin id, or by url when a skin has no id. The "zz" entry matches no
  // skin and is ignored.
  ASSERT_TRUE(storage::save_skin_names({{{"s2", "Mon skin"}, {"https://textures/c", "by url"}, {"zz", "n"}}}).ok());
  // Only the exact state "ACTIVE" marks a skin active: "active" and "ACTIVE " do not. A missing
  // variant reads as CLASSIC, and the third skin, having no id, takes its url as id.
  server.route("GET", kProfilePath,
               Reply::json({{"id", "uuid-1"},
                            {"name", "Steve"},
                            {"skins",
                             {{{"id", "s1"}, {"url", "https://textures/a"}, {"state", "active"}},
                              {{"id", "s2"}, {"url", "https://textures/b"}, {"state", "ACTIVE"}, {"variant", "SLIM"}},
                              {{"url", "https://textures/c"}, {"state", "ACTIVE "}}}}}));
  auto list = fetch_active_minecraft_profile();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(records::to_compact(*list),
            R"([{"id":"s1","url":"https://textures/a","variant":"CLASSIC","active":false,"name":null},)"
            R"({"id":"s2","url":"https://textures/b","variant":"SLIM","active":true,"name":"Mon skin"},)"
            R"({"id":"https://textures/c","url":"https://textures/c","variant":"CLASSIC","active":false,"name":"by url"}])");
  auto sent = last(kProfilePath);
  // The profile GET carries the bearer token and no other header.
  EXPECT_EQ(header_names(sent), (std::vector<std::string>{"authorization"}));
  EXPECT_EQ(sent.header("authorization"), "Bearer uuid-1-access");

  // A profile without skins, with null skins or with an empty array all give an empty list rather
  // than an error.
  for (auto profile : {nlohmann::json{{"id", "u"}, {"name", "n"}}, nlohmann::json{{"id", "u"}, {"name", "n"}, {"skins", nullptr}},
                       nlohmann::json{{"id", "u"}, {"name", "n"}, {"skins", nlohmann::json::array()}}}) {
    server.route("GET", kProfilePath, Reply::json(profile));
    auto empty = fetch_active_minecraft_profile();
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->empty());
  }
}

TEST_F(SkinsTest, ListFailures) {
  server.route("GET", kProfilePath, Reply::status_only(503, "down for now"));
  // Failures read "service (code reason) : body". An empty body still keeps the trailing " : ".
  EXPECT_EQ(fetch_active_minecraft_profile().error(), "Minecraft Services (503 Service Unavailable) : down for now");
  server.route("GET", kProfilePath, Reply::status_only(401, ""));
  EXPECT_EQ(fetch_active_minecraft_profile().error(), "Minecraft Services (401 Unauthorized) : ");
  // Once both stored accounts are gone, the call fails before any request, with the no-account
  // message.
  ASSERT_TRUE(storage::remove_account_body("uuid-1").ok());
  ASSERT_TRUE(storage::remove_account_body("other").ok());
  EXPECT_EQ(fetch_active_minecraft_profile().error(), "Aucun compte Minecraft actif.");
}

TEST_F(SkinsTest, VariantMapping) {
  // Matching ignores ASCII case only. A trailing space or the long-s "ſ" falls back to classic
  // rather than slim.
  for (const char* slim : {"slim", "Slim", "sLIM", "SLIM"}) EXPECT_EQ(skin_variant_wire(slim), "slim") << slim;
  for (const char* classic : {"CLASSIC", "", "wide", "slim ", "ſlim"}) EXPECT_EQ(skin_variant_wire(classic), "classic") << classic;
}

TEST_F(SkinsTest, ApplySendsUrlAndVariantThenUpdatesTheAccount) {
  // The quotes in the url must come out JSON-escaped in the body, and "Slim" goes out as "slim".
  // The returned list is the refetched profile's two skins.
  auto list = apply_minecraft_skin("https://textures/new?a=\"b\"", "Slim");
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->size(), 2u);
  auto sent = last(kSkinsPath);
  EXPECT_EQ(sent.body, R"({"url":"https://textures/new?a=\"b\"","variant":"slim"})");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("authorization"), "Bearer uuid-1-access");
  // Exactly these two headers, in this order.
  EXPECT_EQ(header_names(sent), (std::vector<std::string>{"content-type", "authorization"}));
  // After applying, only the active account is updated, with the active skin's url and the fixed
  // clock's time. The other account is left equal to its stored metadata.
  auto stored = index();
  EXPECT_EQ(stored.accounts[0].skinUrl, "https://textures/b");  // the active one
  EXPECT_EQ(stored.accounts[0].lastRefreshAt, kNowText);
  EXPECT_EQ(stored.accounts[1], meta("other"));

  server.route("GET", kProfilePath,
               Reply::json({{"id", "uuid-1"}, {"name", "n"}, {"skins", {{{"id", "x"}, {"url", "https://textures/x"}}}}}));
  ASSERT_TRUE(apply_minecraft_skin("u", "classic").ok());
  EXPECT_EQ(index().accounts[0].skinUrl, "https://textures/x");  // none active: the first
  // A profile with no skins clears the stored skin url instead of keeping the old one.
  server.route("GET", kProfilePath, Reply::json({{"id", "uuid-1"}, {"name", "n"}}));
  ASSERT_TRUE(apply_minecraft_skin("u", "classic").ok());
  EXPECT_FALSE(index().accounts[0].skinUrl.has_value());

  // Apply failures use their own prefix and pass the server body through as it is.
  server.route("POST", kSkinsPath, Reply::status_only(400, R"({"errorMessage":"bad url"})"));
  EXPECT_EQ(apply_minecraft_skin("u", "classic").error(),
            R"(Impossible d'appliquer le skin (400 Bad Request) : {"errorMessage":"bad url"})");
}

// The checks run in order: base64 (bad characters, a length that is not a multiple of 4, an
// embedded newline), then decoded size, then the PNG head, then dimensions. The 2,000,001 'x'
// bytes fail on size before the signature check. The 2,000,000-byte PNG passes, so the limit is
// inclusive, and the data-URL prefix is optional.
TEST_F(SkinsTest, UploadChecksTheFileInOrderBeforeAnyRequest) {
  std::string big_png = png(64, 64, 2'000'000);
  struct Case {
    std::string data;
    std::string text;  // empty: accepted
  };
  const Case cases[] = {
      {"data:image/png;base64,!!!!", "PNG invalide."},
      {util::base64_encode(png(64, 64)).substr(0, 30), "PNG invalide."},
      {"data:image/png;base64,QUJD\nREVG", "PNG invalide."},
      {util::base64_encode(std::string(2'000'001, 'x')), "Le skin est trop volumineux (2 Mo maximum)."},
      {util::base64_encode(png(64, 64).substr(0, 23)), "Le fichier doit être un PNG Minecraft valide."},
      {util::base64_encode("GIF89a" + std::string(30, '\0')), "Le fichier doit être un PNG Minecraft valide."},
      {util::base64_encode(png(128, 128)), "Dimensions invalides : 128x128. Utilise un skin 64x64 (ou legacy 64x32)."},
      {util::base64_encode(png(32, 64)), "Dimensions invalides : 32x64. Utilise un skin 64x64 (ou legacy 64x32)."},
      {util::base64_encode(big_png), ""},
      {"data:image/png;base64," + util::base64_encode(png(64, 32)), ""},
  };
  for (const auto& c : cases) {
    auto decoded = decode_skin_upload(c.data);
    if (c.text.empty()) {
      EXPECT_TRUE(decoded.ok()) << decoded.error();
    } else {
      ASSERT_FALSE(decoded.ok()) << c.text;
      EXPECT_EQ(decoded.error(), c.text);
    }
  }
  // A rejected file stops the upload before any POST reaches the skins path.
  EXPECT_EQ(upload_minecraft_skin("no!", "classic", std::nullopt).error(), "PNG invalide.");
  EXPECT_EQ(server.count(kSkinsPath), 0u);
}

TEST_F(SkinsTest, UploadSendsTheMultipartFormAndNamesTheActiveSkin) {
  std::string file = png(64, 64, 100);
  // Trimming removes the ASCII spaces and the trailing no-break space, leaving 45 'e' plus 'é' (46
  // characters). The saved name is then cut to its first 40 characters.
  std::string name = "  " + std::string(45, 'e') + "é\u00a0 ";  // 46 characters after trimming
  auto list = upload_minecraft_skin("data:image/png;base64," + util::base64_encode(file), "SLIM", name);
  ASSERT_TRUE(list.ok()) << list.error();
  auto sent = last(kSkinsPath);
  ASSERT_EQ(sent.parts.size(), 2u);
  EXPECT_EQ(sent.parts[0].name, "variant");
  EXPECT_EQ(sent.parts[0].data, "slim");
  EXPECT_EQ(sent.parts[0].file_name, "");
  // The file part carries the decoded PNG bytes, not the base64 text, under the fixed name
  // skin.png.
  EXPECT_EQ(sent.parts[1], (LoggedPart{"file", "skin.png", "image/png", file}));
  EXPECT_EQ(sent.header("authorization"), "Bearer uuid-1-access");
  EXPECT_TRUE(sent.header("content-type")->starts_with("multipart/form-data; boundary="));

  std::string cut(40, 'e');
  // The name goes only to the active skin after upload (s2 at index 1). The inactive first skin
  // stays unnamed.
  EXPECT_EQ((*list)[1].name, cut);
  EXPECT_FALSE((*list)[0].name.has_value());
  EXPECT_EQ(storage::load_skin_names().names.at("s2"), cut);
  EXPECT_EQ(index().accounts[0].skinUrl, "https://textures/b");
}

TEST_F(SkinsTest, UploadNameOnlyWithAnActiveSkinAndText) {
  ASSERT_TRUE(storage::save_skin_names({{{"s2", "kept"}}}).ok());
  std::string data = util::base64_encode(png(64, 32));
  // A name of only whitespace counts as no name, so the earlier name for s2 is kept rather than
  // overwritten.
  auto blank = upload_minecraft_skin(data, "classic", std::string(" \t "));
  ASSERT_TRUE(blank.ok()) << blank.error();
  EXPECT_EQ((*blank)[1].name, "kept");
  EXPECT_EQ(storage::load_skin_names().names.at("s2"), "kept");

  // With no active skin there is no id to attach the name to, so nothing is saved.
  server.route("GET", kProfilePath,
               Reply::json({{"id", "uuid-1"}, {"name", "n"}, {"skins", {{{"id", "s9"}, {"url", "https://t/9"}}}}}));
  auto none_active = upload_minecraft_skin(data, "classic", std::string("Nom"));
  ASSERT_TRUE(none_active.ok()) << none_active.error();
  EXPECT_FALSE((*none_active)[0].name.has_value());
  EXPECT_EQ(storage::load_skin_names().names.count("s9"), 0u);

  // Upload failures use a prefix distinct from apply's.
  server.route("POST", kSkinsPath, Reply::status_only(415, "bad type"));
  EXPECT_EQ(upload_minecraft_skin(data, "classic", std::nullopt).error(),
            "Impossible d'envoyer le skin (415 Unsupported Media Type) : bad type");
}

TEST_F(SkinsTest, UploadWithoutAccountNamesTheAccountFirst) {
  ASSERT_TRUE(storage::remove_account_body("uuid-1").ok());
  ASSERT_TRUE(storage::remove_account_body("other").ok());
  // The account check comes first: "garbage" would otherwise fail as an invalid PNG.
  EXPECT_EQ(upload_minecraft_skin("garbage", "classic", std::nullopt).error(), "Aucun compte Minecraft actif.");
  EXPECT_EQ(apply_minecraft_skin("u", "slim").error(), "Aucun compte Minecraft actif.");
}

}  // namespace
}  // namespace pellux::auth
