// Pictures and skins in messages, over TLS: the fake social service answers as
// https://social.pellux.test, Mojang's texture host and two hostile hosts are local HTTPS
// servers reached through net's test seams (trusted test CA, connect-to).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/test_seams.hpp"
#include "records/codec.hpp"
#include "social/attachments.hpp"
#include "social/client.hpp"
#include "social_fixture.hpp"
#include "support/raw_server.hpp"
#include "util/base64.hpp"

namespace pellux::social {
namespace {

using pellux::testing::FakeSocialService;
using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;
using pellux::testing::ScopedServiceUrl;

// A PNG head: signature, chunk length and type, width and height, then zeros up to `size`.
std::string png(std::uint32_t width, std::uint32_t height, std::size_t size = 64, std::string_view type = "IHDR") {
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
  out += type;
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  }
  if (out.size() < size) out.resize(size, '\0');
  else out.resize(size);
  return out;
}

std::string png_data_url(std::string_view bytes) { return "data:image/png;base64," + util::base64_encode(bytes); }

std::string data_of(const LoggedRequest& request) {
  return nlohmann::json::parse(request.body).at("data").dump();
}

class AttachmentTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    pellux::testing::trust_test_ca();
    net::testing::set_connect_to({"social.pellux.test::127.0.0.1:" + std::to_string(tls.server().port()),
                                  "textures.minecraft.net::127.0.0.1:" + std::to_string(textures.port()),
                                  "evil.test::127.0.0.1:" + std::to_string(evil.port()),
                                  "textures.minecraft.net.evil.test::127.0.0.1:" + std::to_string(evil.port())});
    textures.route("GET", "/*", Reply::bytes(skin, "image/png"));
    evil.route("GET", "/*", Reply::bytes(skin, "image/png"));
    sign_in("b", "Bea");
    sign_in("a", "Alex");
    tls.make_friends("a", "b");
  }

  void TearDown() override {
    EXPECT_EQ(evil.request_count(), 0u) << "a hostile host was reached";
    net::testing::set_connect_to({});
    net::testing::set_trusted_ca("");
    SocialTest::TearDown();
  }

  void sign_in(const std::string& uuid, const std::string& name) {
    add_account(uuid, name, "mc-" + uuid);
    tls.add_player("mc-" + uuid, {{"uuid", uuid}, {"username", name}, {"skinUrl", nullptr}, {"online", true}});
    auto user = social_login();
    ASSERT_TRUE(user.ok()) << user.error();
  }

  Result<records::SocialMessage> send_skin(const std::string& source, const std::string& name = "Cape",
                                           const std::string& variant = "classic") {
    return social_send_skin("a", "b", name, variant, source);
  }

  const std::string skin = png(64, 64);
  FakeSocialService tls{FixtureServer::Scheme::Https, {"social.pellux.test"}};
  FixtureServer textures{FixtureServer::Scheme::Https, {"textures.minecraft.net"}};
  FixtureServer evil{FixtureServer::Scheme::Https, {"evil.test", "textures.minecraft.net.evil.test"}};
  ScopedServiceUrl tls_url{net::Service::Social, "https://social.pellux.test"};
};

TEST_F(AttachmentTest, PlainTextureAddressReachesTheServiceAsAStoredSkinMessage) {
  auto sent = send_skin("http://TEXTURES.minecraft.net/texture/AbC", " \t\u3000", "slim");
  ASSERT_TRUE(sent.ok()) << sent.error();

  ASSERT_EQ(textures.log().size(), 1u);
  const LoggedRequest download = textures.log()[0];
  EXPECT_EQ(download.method, "GET");
  EXPECT_EQ(download.path, "/texture/AbC");
  EXPECT_EQ(download.header("host"), "textures.minecraft.net");
  for (const char* header : {"Authorization", "User-Agent", "Accept", "X-Pellux-Social-Token", "Cookie"}) {
    EXPECT_FALSE(download.has_header(header)) << header;
  }

  auto actions = tls.requests("send_skin");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].body, R"({"action":"send_skin","data":{"dataBase64":")" + util::base64_encode(skin) +
                                 R"(","name":"Skin Minecraft","toUuid":"b","variant":"SLIM"}})");
  nlohmann::json stored = tls.messages().back();
  EXPECT_EQ(stored["kind"], "skin");
  EXPECT_EQ(records::to_compact(*sent), records::to_compact(records::from_tree<records::SocialMessage>(stored).value()));
}

TEST_F(AttachmentTest, SkinSourcesAreCheckedBeforeAnyDownload) {
  const std::string refused = "Source de skin refusée.";
  struct Case {
    std::string source;
    std::string error;         // empty: sent
    std::string texture_path;  // the path fetched from the texture host, if any
  };
  const std::string b64 = util::base64_encode(skin);
  const Case cases[] = {
      {png_data_url(skin), "", ""},
      {png_data_url(skin) + ",ignored", "", ""},
      {"DATA:IMAGE/PNG;BASE64," + b64, refused, ""},
      {"data:image/jpeg;base64," + b64, refused, ""},
      {"", "URL de skin invalide.", ""},
      {"pas une adresse", "URL de skin invalide.", ""},
      {"data:image/png;base64,", "Le skin doit être un PNG valide.", ""},
      {"data:image/png;base64,AAA", "Skin PNG invalide.", ""},
      {"data:image/png;base64," + b64.substr(0, b64.size() - 1), "Skin PNG invalide.", ""},
      {"http://TEXTURES.minecraft.net/texture/AbC", "", "/texture/AbC"},
      {"https://Textures.Minecraft.Net/texture/x", "", "/texture/x"},
      {"https://textures.minecraft.net:8443/texture/port", "", "/texture/port"},
      {"https://textures.minecraft.net\\@evil.test/x", "", "/@evil.test/x"},
      {"https://textures.minecraft.net/texture/%2e%2e/b", "", "/b"},
      {"http://social.pellux.test/uploads/social/1.png", refused, ""},
      {"http://textures.minecraft.net.evil.test/x", refused, ""},
      {"https://a.textures.minecraft.net/x", refused, ""},
      {"https://textures.minecraft.net.evil.test/x", refused, ""},
      {"https://textures.minecraft.net./x", refused, ""},
      {"https://textures.minecraft.net@evil.test/", refused, ""},
      {"https://evil.test/texture/a", refused, ""},
      {"ftp://textures.minecraft.net/x", refused, ""},
      {"https://b\xC3\xBC" "cher.example/x", refused, ""},
      // Full-width letters and full stops name the allowed host.
      {"https://\xEF\xBD\x94\xEF\xBD\x85\xEF\xBD\x98\xEF\xBD\x94\xEF\xBD\x95\xEF\xBD\x92\xEF\xBD\x85"
       "\xEF\xBD\x93\xEF\xBC\x8E" "minecraft\xEF\xBC\x8E" "net/texture/fw",
       "", "/texture/fw"},
  };
  for (const Case& c : cases) {
    textures.clear_log();
    tls.server().clear_log();
    auto sent = send_skin(c.source);
    auto actions = tls.requests("send_skin");
    if (c.error.empty()) {
      ASSERT_TRUE(sent.ok()) << c.source << ": " << sent.error();
      ASSERT_EQ(actions.size(), 1u) << c.source;
      EXPECT_EQ(data_of(actions[0]), nlohmann::json({{"dataBase64", b64},
                                                     {"name", "Cape"},
                                                     {"toUuid", "b"},
                                                     {"variant", "CLASSIC"}})
                                         .dump())
          << c.source;
    } else {
      ASSERT_FALSE(sent.ok()) << c.source;
      EXPECT_EQ(sent.error(), c.error) << c.source;
      EXPECT_TRUE(actions.empty()) << c.source;
    }
    if (c.texture_path.empty()) {
      EXPECT_EQ(textures.request_count(), 0u) << c.source;
    } else {
      ASSERT_EQ(textures.log().size(), 1u) << c.source;
      EXPECT_EQ(textures.log()[0].path, c.texture_path) << c.source;
    }
  }
}

TEST_F(AttachmentTest, DownloadStatusesAndTheSocialHostAsASource) {
  textures.route("GET", "/texture/missing", Reply::status_only(404, "not here"));
  textures.route("GET", "/texture/odd", Reply::status_only(599, "odd"));
  tls.server().route("GET", "/skins/s.png", Reply::bytes(skin, "image/png"));
  const struct {
    std::string source, error;
  } cases[] = {
      {"https://textures.minecraft.net/texture/missing", "Impossible de charger le skin (404 Not Found)"},
      {"https://textures.minecraft.net/texture/odd", "Impossible de charger le skin (599 <unknown status code>)"},
      {"https://social.pellux.test/skins/s.png", ""},
  };
  for (const auto& c : cases) {
    auto sent = send_skin(c.source);
    if (c.error.empty()) {
      EXPECT_TRUE(sent.ok()) << c.source << ": " << sent.error();
    } else {
      ASSERT_FALSE(sent.ok()) << c.source;
      EXPECT_EQ(sent.error(), c.error);
    }
  }
  EXPECT_EQ(tls.requests("send_skin").size(), 1u);
}

TEST_F(AttachmentTest, RedirectsAreHeldToTheCommandsRuleAtEveryHop) {
  textures.route("GET", "/r/evil", Reply::redirect(302, "https://evil.test/texture/a"));
  textures.route("GET", "/r/lookalike", Reply::redirect(301, "https://textures.minecraft.net.evil.test/a"));
  textures.route("GET", "/r/plain", Reply::redirect(302, "http://textures.minecraft.net/texture/a"));
  textures.route("GET", "/r/social", Reply::redirect(307, "https://social.pellux.test/skins/s.png"));
  tls.server().route("GET", "/skins/s.png", Reply::bytes(skin, "image/png"));
  tls.server().route("GET", "/uploads/social/moved.png", Reply::redirect(302, "/uploads/other/s.png"));
  tls.server().route("GET", "/uploads/social/plain.png",
                     Reply::redirect(302, "http://social.pellux.test/uploads/social/s.png"));
  tls.server().route("GET", "/uploads/social/ok.png", Reply::redirect(302, "/uploads/social/s.png"));
  tls.server().route("GET", "/uploads/social/s.png", Reply::bytes(skin, "image/png"));

  for (const char* path : {"/r/evil", "/r/lookalike", "/r/plain"}) {
    auto sent = send_skin(std::string("https://textures.minecraft.net") + path);
    ASSERT_FALSE(sent.ok()) << path;
    EXPECT_EQ(sent.error(), "Source de skin refusée.") << path;
  }
  auto followed = send_skin("https://textures.minecraft.net/r/social");
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(tls.server().count("/skins/s.png"), 1u);

  for (const char* path : {"/uploads/social/moved.png", "/uploads/social/plain.png"}) {
    auto fetched = social_skin_data(std::string("https://social.pellux.test") + path);
    ASSERT_FALSE(fetched.ok()) << path;
    EXPECT_EQ(fetched.error(), "Source de skin Social refusée.") << path;
  }
  EXPECT_EQ(tls.server().count("/uploads/other/s.png"), 0u);
  EXPECT_EQ(tls.server().count("/uploads/social/s.png"), 0u);
  auto fetched = social_skin_data("https://social.pellux.test/uploads/social/ok.png");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(*fetched, png_data_url(skin));
}

TEST_F(AttachmentTest, StoredSkinsComeOnlyFromTheUploadFolderOfTheSocialHost) {
  tls.server().route("GET", "/uploads/social/s.png", Reply::bytes(skin, "image/png"));
  tls.server().route("GET", "/other/s.png", Reply::bytes(skin, "image/png"));
  const std::string refused = "Source de skin Social refusée.";
  const struct {
    std::string url, error;
  } cases[] = {
      {"https://social.pellux.test/uploads/social/s.png", ""},
      {"https://social.pellux.test:8443/uploads/social/s.png", ""},
      {"https://player:secret@social.pellux.test/uploads/social/s.png", ""},
      {"https://SOCIAL.Pellux.TEST/uploads/social/s.png", ""},
      {"https://social.pellux.test/uploads/social/x/../s.png", ""},
      {"https://social.pellux.test/uploads/social/", "Impossible de charger le skin (404 Not Found)"},
      {"https://social.pellux.test/Uploads/social/s.png", refused},
      {"https://social.pellux.test/uploads/social/../../other/s.png", refused},
      {"https://social.pellux.test/uploads/social/%2e%2e/%2e%2e/other/s.png", refused},
      {"https://social.pellux.test/uploads/social/%2E%2E/%2E%2E/other/s.png", refused},
      {"https://social.pellux.test/uploads/social/..%2f..%2fapi%2fsocial.php", refused},
      {"https://social.pellux.test/uploads/social/..%2F..%2Fother%2Fs.png", refused},
      {"https://social.pellux.test/uploads/social/..%5c..%5cother%5cs.png", refused},
      {"https://social.pellux.test/uploads/social/..%5C..%5Cother%5Cs.png", refused},
      {"https://social.pellux.test/uploads/socials.png", refused},
      {"https://textures.minecraft.net/uploads/social/s.png", refused},
      {"http://social.pellux.test/uploads/social/s.png", refused},
      {"https://evil.test/uploads/social/s.png", refused},
      {"pas une adresse", "URL de skin invalide."},
  };
  for (const auto& c : cases) {
    tls.server().clear_log();
    auto fetched = social_skin_data(c.url);
    if (c.error.empty()) {
      ASSERT_TRUE(fetched.ok()) << c.url << ": " << fetched.error();
      EXPECT_EQ(*fetched, png_data_url(skin)) << c.url;
      ASSERT_EQ(tls.server().log().size(), 1u) << c.url;
      const LoggedRequest request = tls.server().log()[0];
      for (const char* header : {"Authorization", "X-Pellux-Social-Token", "User-Agent", "Accept"}) {
        EXPECT_FALSE(request.has_header(header)) << c.url << " " << header;
      }
    } else {
      ASSERT_FALSE(fetched.ok()) << c.url;
      EXPECT_EQ(fetched.error(), c.error) << c.url;
    }
    EXPECT_EQ(tls.server().count("/other/s.png"), 0u) << c.url;
  }
  EXPECT_EQ(textures.request_count(), 0u);
}

TEST_F(AttachmentTest, SentSkinIsFetchedBackFromItsAttachmentAddress) {
  const std::string wide = png(128, 128, 300);
  auto sent = send_skin(png_data_url(wide));
  ASSERT_TRUE(sent.ok()) << sent.error();
  ASSERT_TRUE(sent->attachmentUrl.has_value());
  EXPECT_TRUE(sent->attachmentUrl->starts_with("https://social.pellux.test/uploads/social/")) << *sent->attachmentUrl;
  auto fetched = social_skin_data(*sent->attachmentUrl);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(*fetched, png_data_url(wide));
}

TEST_F(AttachmentTest, SkinBytesAreCheckedForSizeSignatureAndDimensions) {
  const std::string not_png = "Le skin doit être un PNG valide.";
  std::string bad_signature = png(64, 64);
  bad_signature[1] = 'p';
  const struct {
    std::string bytes, send_error, fetch_error;
  } cases[] = {
      {png(64, 64, 2097152), "", ""},
      {png(64, 64, 2097153), "Skin trop lourd (2 Mo max).", "Skin Social PNG invalide."},
      {png(64, 64, 24), "", ""},
      {png(64, 64, 23), not_png, "Skin Social PNG invalide."},
      {bad_signature, not_png, "Skin Social PNG invalide."},
      {png(64, 32), "", ""},
      {png(128, 128), "", ""},
      {png(256, 256), "", ""},
      {png(512, 512), "", ""},
      {png(64, 64, 64, "tEXt"), "", ""},
      {png(32, 32), "Dimensions de skin refusées : 32x32.", "Dimensions de skin refusées : 32x32."},
      {png(1024, 1024), "Dimensions de skin refusées : 1024x1024.", "Dimensions de skin refusées : 1024x1024."},
      {png(128, 64), "Dimensions de skin refusées : 128x64.", "Dimensions de skin refusées : 128x64."},
      {png(256, 128), "Dimensions de skin refusées : 256x128.", "Dimensions de skin refusées : 256x128."},
      {png(4294967295u, 64), "Dimensions de skin refusées : 4294967295x64.",
       "Dimensions de skin refusées : 4294967295x64."},
  };
  for (const auto& c : cases) {
    std::string label = std::to_string(c.bytes.size()) + " bytes, " + util::base64_encode(c.bytes.substr(0, 24));
    auto sent = send_skin(png_data_url(c.bytes));
    EXPECT_EQ(sent.ok() ? std::string() : sent.error(), c.send_error) << label;
    tls.server().route("GET", "/uploads/social/t.png", Reply::bytes(c.bytes, "image/png"));
    auto fetched = social_skin_data("https://social.pellux.test/uploads/social/t.png");
    EXPECT_EQ(fetched.ok() ? std::string() : fetched.error(), c.fetch_error) << label;
    if (fetched.ok()) {
      EXPECT_EQ(*fetched, png_data_url(c.bytes)) << label;
    }
  }
}

TEST_F(AttachmentTest, OversizedDownloadsStopPastTheLimit) {
  // A declared length past the limit fails at once; an undeclared one stops at the first byte over.
  textures.route("GET", "/texture/huge", Reply::bytes(png(64, 64, 64u * 1024 * 1024), "image/png"));
  const std::string over = png(64, 64, 4u * 1024 * 1024);
  textures.route("GET", "/texture/chunked", Reply::bytes(over, "image/png").as_chunked());
  tls.server().route("GET", "/uploads/social/huge.png", Reply::bytes(over, "image/png").as_chunked());
  for (const char* path : {"/texture/huge", "/texture/chunked"}) {
    auto sent = send_skin(std::string("https://textures.minecraft.net") + path);
    ASSERT_FALSE(sent.ok()) << path;
    EXPECT_EQ(sent.error(), "Skin trop lourd (2 Mo max).") << path;
  }
  auto fetched = social_skin_data("https://social.pellux.test/uploads/social/huge.png");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(), "Skin Social PNG invalide.");
  EXPECT_TRUE(tls.requests("send_skin").empty());
}

// Behind an HTTPS proxy that refuses CONNECT, its 403 is no status of the texture host: the
// client's text, and nothing sent.
TEST_F(AttachmentTest, AProxysRefusalIsNoStatusOfTheTextureHost) {
  pellux::testing::ScopedHttpsProxy proxy(pellux::testing::ScopedHttpsProxy::Fault::Refuses);
  const std::string url = "https://textures.minecraft.net/texture/abc";
  auto sent = send_skin(url);
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(sent.error().ends_with(" for url (" + url + ")")) << sent.error();
  EXPECT_EQ(textures.request_count(), 0u);
  EXPECT_TRUE(tls.requests("send_skin").empty());
}

TEST(SkinMessageFields, NamesAreTrimmedAndCutVariantsAreSlimOrClassic) {
  const std::string fifty(50, 'n');
  std::string accents;
  for (int i = 0; i < 41; ++i) accents += "é";
  const std::pair<std::string, std::string> names[] = {
      {"Cape", "Cape"},
      {"   ", "Skin Minecraft"},
      {"", "Skin Minecraft"},
      {"\u00a0\u2003Cape rouge\u3000\n", "Cape rouge"},
      {fifty, fifty.substr(0, 40)},
      {accents, accents.substr(0, 80)},
  };
  for (const auto& [given, sent] : names) EXPECT_EQ(skin_message_name(given), sent) << given;
  const std::pair<std::string, std::string> variants[] = {
      {"slim", "SLIM"}, {"Slim", "SLIM"},       {"SLIM", "SLIM"},       {"slim ", "CLASSIC"},
      {"", "CLASSIC"},  {"classic", "CLASSIC"}, {"alex", "CLASSIC"},    {" slim", "CLASSIC"},
  };
  for (const auto& [given, sent] : variants) EXPECT_EQ(skin_message_variant(given), sent) << given;
}

TEST_F(AttachmentTest, PicturesGoOutAsCanonicalBase64WithinTheirLimit) {
  const std::string eight_mib(8u * 1024 * 1024, 'x');
  const struct {
    std::string given;
    std::string sent;  // the dataBase64 sent; "-" for a refusal
    std::string error;
  } cases[] = {
      {"data:image/png;base64,iVBORw==", "iVBORw==", ""},
      {"iVBORw==", "iVBORw==", ""},
      {"data:image/webp;base64,AAAA,iVBORw==", "iVBORw==", ""},
      {"data:image/png;base64,", "", ""},
      {"", "", ""},
      {"data:image/png;base64,abc", "-", "Image invalide"},
      {"iVBORw", "-", "Image invalide"},
      {"iVBO\nRw==", "-", "Image invalide"},
      {"iVBORx==", "-", "Image invalide"},
      {util::base64_encode(eight_mib), util::base64_encode(eight_mib), ""},
      {util::base64_encode(eight_mib + "x"), "-", "Capture trop lourde (8 Mo max)."},
  };
  for (const auto& c : cases) {
    tls.server().clear_log();
    std::string label = c.given.substr(0, 40);
    auto sent = social_send_image("a", "b", "capture.png", c.given);
    auto actions = tls.requests("send_image");
    if (c.error.empty()) {
      ASSERT_TRUE(sent.ok()) << label << ": " << sent.error();
      ASSERT_EQ(actions.size(), 1u) << label;
      EXPECT_EQ(actions[0].body, R"({"action":"send_image","data":{"dataBase64":")" + c.sent +
                                     R"(","name":"capture.png","toUuid":"b"}})")
          << label;
      EXPECT_EQ(sent->kind, "image");
    } else {
      ASSERT_FALSE(sent.ok()) << label;
      EXPECT_EQ(sent.error(), c.error) << label;
      EXPECT_EQ(tls.server().request_count(), 0u) << label;
    }
  }
}

// A JPEG head whose frame header comes after its APP0 segment.
std::string jpeg_head(std::uint16_t width, std::uint16_t height) {
  std::string out("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
  out.resize(20, '\0');
  out += std::string("\xff\xc0\x00\x11\x08", 5);
  for (std::uint16_t v : {height, width}) out += {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
  return out + std::string(12, '\x01');
}

TEST_F(AttachmentTest, ReceivedPicturesReachThePageOnlyWithinTheSizeBounds) {
  const std::string too_large = "Image trop grande pour être affichée.";
  const std::string webp = std::string("RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24) + std::string("\x7f\x07\0\x7f\x07\0", 6);
  const struct {
    const char* what;
    std::string bytes;
    std::string media_type;  // empty for a refusal
    std::string error;
  } cases[] = {
      {"a 1920 x 1080 PNG", png(1920, 1080), "image/png", ""},
      {"a 5K JPEG", jpeg_head(5120, 2880), "image/jpeg", ""},
      {"a 1920 x 1920 WebP", webp, "image/webp", ""},
      {"a PNG announcing 16385 x 16385", png(16385, 16385), "", too_large},
      {"a PNG announcing 8000 x 8000", png(8000, 8000), "", too_large},
      {"a JPEG announcing 9000 x 100", jpeg_head(9000, 100), "", too_large},
      {"a PNG cut inside its header", png(640, 480).substr(0, 20), "", "Image invalide"},
      {"a GIF", "GIF89a\x10\x00\x10\x00", "", "Image invalide"},
  };
  for (const auto& c : cases) {
    nlohmann::json message = tls.add_message("b", "a", "capture.png", "image", c.bytes);
    auto shown = social_picture(message["attachmentUrl"].get<std::string>());
    if (c.error.empty()) {
      ASSERT_TRUE(shown.ok()) << c.what << ": " << shown.error();
      EXPECT_EQ(shown->bytes, c.bytes) << c.what;
      EXPECT_EQ(shown->media_type, c.media_type) << c.what;
    } else {
      ASSERT_FALSE(shown.ok()) << c.what;
      EXPECT_EQ(shown.error(), c.error) << c.what;
    }
  }
}

TEST_F(AttachmentTest, ReceivedPicturesComeOnlyFromTheUploadFolderOfTheSocialService) {
  tls.server().route("GET", "/uploads/social/p.png", Reply::bytes(png(64, 64), "image/png"));
  tls.server().route("GET", "/other/p.png", Reply::bytes(png(64, 64), "image/png"));
  const struct {
    std::string url, error;
  } cases[] = {
      {"https://social.pellux.test/uploads/social/p.png", ""},
      {"https://social.pellux.test/uploads/social/none.png", "Impossible de charger l'image (404 Not Found)"},
      {"https://social.pellux.test/uploads/social/..%2f..%2fother%2fp.png", "Image invalide"},
      {"https://social.pellux.test/other/p.png", "Image invalide"},
      {"http://social.pellux.test/uploads/social/p.png", "Image invalide"},
      {"https://evil.test/uploads/social/p.png", "Image invalide"},
      {"pas une adresse", "Image invalide"},
  };
  for (const auto& c : cases) {
    auto shown = social_picture(c.url);
    if (c.error.empty()) {
      ASSERT_TRUE(shown.ok()) << c.url << ": " << shown.error();
    } else {
      ASSERT_FALSE(shown.ok()) << c.url;
      EXPECT_EQ(shown.error(), c.error) << c.url;
    }
  }
  EXPECT_EQ(tls.server().count("/other/p.png"), 0u);
}

TEST_F(AttachmentTest, APictureAnnouncingMoreThanTheBoundsIsNotSent) {
  for (const std::string& picture : {png(16385, 16385), png(8193, 10), jpeg_head(4097, 4096)}) {
    tls.server().clear_log();
    auto sent = social_send_image("a", "b", "capture.png", "data:image/png;base64," + util::base64_encode(picture));
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Image trop grande pour être affichée.");
    EXPECT_EQ(tls.server().request_count(), 0u);
  }
}

TEST_F(AttachmentTest, ActionFailuresAndRepliesReachThePageAsTheServiceAndReaderSayThem) {
  auto stranger = social_send_image("a", "nobody", "x.png", "AAAA");
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), "Vous n'êtes pas amis.");

  auto no_session = social_send_skin("ghost", "b", "x", "slim", png_data_url(skin));
  ASSERT_FALSE(no_session.ok());
  EXPECT_EQ(no_session.error(), std::string(kSessionMissingText));

  // The array form of the message is read in member order and answered in the object form.
  tls.override_action("send_skin", Reply::json({{"ok", true},
                                                {"data", {"9", "a", "b", "skin", "Cape", nullptr, "2024-05-01"}}}));
  auto array_form = send_skin(png_data_url(skin));
  ASSERT_TRUE(array_form.ok()) << array_form.error();
  EXPECT_EQ(records::to_compact(*array_form),
            R"({"id":"9","senderUuid":"a","recipientUuid":"b","kind":"skin","body":"Cape","attachmentUrl":null,)"
            R"("createdAt":"2024-05-01"})");

  for (const nlohmann::json& data : {nlohmann::json(nullptr), nlohmann::json{{"id", "9"}}, nlohmann::json("x")}) {
    tls.override_action("send_image", Reply::json({{"ok", true}, {"data", data}}));
    auto bad = social_send_image("a", "b", "x.png", "AAAA");
    ASSERT_FALSE(bad.ok()) << data;
    EXPECT_EQ(bad.error(), records::from_tree<records::SocialMessage>(data).error()) << data;
  }
}

}  // namespace
}  // namespace pellux::social
