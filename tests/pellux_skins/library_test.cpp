// Skin list, upload, delete, and the folder commands.
#include <gtest/gtest.h>

#include "support/picture_heads.hpp"
#include "pellux_skins/commands.hpp"
#include "skins_test_helpers.hpp"
#include "util/base64.hpp"

using namespace pellux;
using pellux::testing::LoggedPart;
using pellux::testing::Reply;

namespace {

// The shared skin has no folderId, and the list output below shows it as null.
const nlohmann::json kSkin = nlohmann::json::parse(pellux::testing::skin_json("s1.png", "http://x/s1.png"));
// The non-ASCII name, null cover and negative createdAt must round-trip unchanged through the
// folder records.
const nlohmann::json kFolder = {{"id", "f1"}, {"name", "Noël"}, {"coverUrl", nullptr}, {"createdAt", -5}};

}  // namespace

using SkinsLibrary = pellux::testing::SkinsServiceTest;

TEST_F(SkinsLibrary, ListPassesTheSkinsThroughInOrder) {
  store_token();
  nlohmann::json second = kSkin;
  second["filename"] = "s2.png";
  second["folderId"] = "f1";
  // "id" is not a field of the record, and the compact output below drops it.
  second["id"] = "ignored";
  server.route("GET", "/api/v1/skins", Reply::json({{"skins", {kSkin, second}}}));
  auto list = skins::skins_list_request();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(records::to_compact(*list),
            R"([{"filename":"s1.png","name":"n","model":"steve","url":"http://x/s1.png","createdAt":1,"folderId":null},)"
            R"({"filename":"s2.png","name":"n","model":"steve","url":"http://x/s1.png","createdAt":1,"folderId":"f1"}])");
  EXPECT_EQ(only_request().method, "GET");
}

TEST_F(SkinsLibrary, UploadSendsThreePartsInOrder) {
  store_token();
  server.route("POST", "/api/v1/skins", Reply::json({{"skin", kSkin}}));
  // The 8-byte PNG signature followed by 100 zero bytes.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
  // The name is sent untrimmed with its spaces, and "ALEX" is sent as "alex".
  auto skin = skins::upload(util::data_url("image/png", png), " Mon skin ", "ALEX");
  ASSERT_TRUE(skin.ok()) << skin.error();
  EXPECT_EQ(skin->filename, "s1.png");
  auto request = only_request();
  EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
  EXPECT_TRUE(request.header("Content-Type").value_or("").starts_with("multipart/form-data; boundary="));
  EXPECT_FALSE(request.has_header("Expect"));
  // The order of the parts is fixed: the file first, then the name, then the model.
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[0], (LoggedPart{"skin", "skin.png", "image/png", png}));
  EXPECT_EQ(request.parts[1], (LoggedPart{"name", "", "", " Mon skin "}));
  EXPECT_EQ(request.parts[2].name, "model");
  EXPECT_EQ(request.parts[2].data, "alex");
}

TEST_F(SkinsLibrary, UploadModelAndBase64Forms) {
  store_token();
  server.route("POST", "/api/v1/skins", Reply::json({{"skin", kSkin}}));
  struct Model {
    std::string given, sent;
  };
  // Only "alex" in any letter case maps to "alex". Everything else, including "slim", empty, and "
  // alex" with a leading space, is sent as "steve".
  for (const Model& m : {Model{"alex", "alex"}, Model{"Alex", "alex"}, Model{"aLeX", "alex"}, Model{"slim", "steve"},
                         Model{"steve", "steve"}, Model{"", "steve"}, Model{" alex", "steve"}}) {
    server.clear_log();
    ASSERT_TRUE(skins::upload("AAAA", "n", m.given).ok());
    EXPECT_EQ(only_request().parts.at(2).data, m.sent) << m.given;
  }
  struct Form {
    std::string text;
    std::optional<std::string> bytes;  // nullopt: refused
  };
  // Everything up to the first comma is stripped, and text without a comma is taken whole as the
  // payload. "aGk=" decodes to "hi". "aGl=" carries the same letters with leftover bits set, so a
  // strict decoder refuses it.
  const Form forms[] = {
      {"data:image/png;base64,aGk=", "hi"},
      {"aGk=", "hi"},                    // no prefix, no comma
      {"data:image/png;base64,", ""},     // empty payload: a zero-byte part
      {"", ""},
      {"data:x,aGk=,aGk=", std::nullopt},  // second comma stays in the payload
      {"data:x,aGk", std::nullopt},        // missing pad
      {"data:x,aG\nk=", std::nullopt},
      {"data:x,aG k=", std::nullopt},
      {"data:x,-_-_", std::nullopt},       // URL-safe alphabet
      {"data:x,aGl=", std::nullopt},       // leftover bits set
  };
  for (const Form& f : forms) {
    server.clear_log();
    auto skin = skins::upload(f.text, "n", "steve");
    if (f.bytes) {
      ASSERT_TRUE(skin.ok()) << f.text << ": " << skin.error();
      EXPECT_EQ(only_request().parts.at(0).data, *f.bytes);
    } else {
      EXPECT_EQ(skin.error(), "PNG base64 invalide.") << f.text;
      // A refused payload never reaches the service.
      EXPECT_EQ(server.request_count(), 0u);
    }
  }
}

TEST_F(SkinsLibrary, UploadSizeLimitIsCheckedBeforeAnyRequest) {
  store_token();
  server.route("POST", "/api/v1/skins", Reply::json({{"skin", kSkin}}));
  // The limit applies to the decoded bytes. One byte over is refused before sending, while exactly
  // kMaxSkinBytes passes below.
  auto over = skins::upload(util::base64_encode(std::string(skins::kMaxSkinBytes + 1, 'x')), "n", "steve");
  EXPECT_EQ(over.error(), skins::kTooHeavyText);
  EXPECT_EQ(server.request_count(), 0u);
  // A few bytes announcing a picture of a gigabyte.
  const std::string oversized = pellux::testing::png_head_data_url(16385, 16385);
  auto skin = skins::upload(oversized, "n", "steve");
  ASSERT_FALSE(skin.ok());
  EXPECT_EQ(skin.error(), "Image trop grande pour être affichée.");
  // Both the PNG head and a JPEG head 8193 wide must be refused by folder_cover with the same
  // text, before any request.
  for (const std::string& picture : {oversized, pellux::testing::jpeg_head_data_url(8193, 16)}) {
    auto cover = skins::folder_cover("f1", picture);
    ASSERT_FALSE(cover.ok());
    EXPECT_EQ(cover.error(), "Image trop grande pour être affichée.");
  }
  EXPECT_EQ(server.request_count(), 0u);
  auto at_limit = skins::upload(util::base64_encode(std::string(skins::kMaxSkinBytes, 'x')), "n", "steve");
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  // The part carries exactly the decoded bytes, kMaxSkinBytes of them.
  EXPECT_EQ(only_request().parts.at(0).data.size(), skins::kMaxSkinBytes);
}

TEST_F(SkinsLibrary, PathValuesAreReadAsPartsOfTheAddress) {
  store_token();
  // One wildcard route answers every path the rows below resolve to.
  server.route("DELETE", "/api/v1/*", Reply::status_only(204));
  struct Case {
    std::string filename, path, query;
  };
  // The filename is joined into the address, so the path and query the server sees are the parsed
  // result shown in each row.
  const Case cases[] = {
      {"a.png", "/api/v1/skins/a.png", ""},
      {"a b é.png", "/api/v1/skins/a b é.png", ""},  // sent encoded, logged decoded
      {"a.png?x=1", "/api/v1/skins/a.png", "x=1"},
      {"a.png#frag", "/api/v1/skins/a.png", ""},
      {"d/a.png", "/api/v1/skins/d/a.png", ""},
      {"d\\a.png", "/api/v1/skins/d/a.png", ""},
      {"../folders/f1", "/api/v1/folders/f1", ""},
  };
  for (const Case& c : cases) {
    server.clear_log();
    auto removed = skins::remove_skin(c.filename);
    ASSERT_TRUE(removed.ok()) << c.filename << ": " << removed.error();
    auto request = only_request();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path, c.path) << c.filename;
    EXPECT_EQ(request.query, c.query) << c.filename;
  }
}

TEST_F(SkinsLibrary, DeleteAnswersTheServiceText) {
  store_token();
  Reply unknown = Reply::json({{"error", "Skin inconnu"}});
  unknown.status = 404;
  server.route("DELETE", "/api/v1/skins/a.png", unknown);
  // A 404 carrying a JSON error string yields that string.
  EXPECT_EQ(skins::remove_skin("a.png").error(), "Skin inconnu");
  server.route("DELETE", "/api/v1/folders/f1", Reply::status_only(204));
  // A 204 with no body counts as success.
  EXPECT_TRUE(skins::folder_delete("f1").ok());
}

TEST_F(SkinsLibrary, FolderCommandsSendTheirBodies) {
  store_token();
  server.route("GET", "/api/v1/folders", Reply::json({{"folders", nlohmann::json::array()}}));
  auto none = skins::folders();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(records::to_compact(*none), "[]");

  server.route("POST", "/api/v1/folders", Reply::json({{"folder", kFolder}}));
  server.route("PATCH", "/api/v1/folders/*", Reply::json({{"folder", kFolder}}));
  server.clear_log();
  // An empty name is still sent, as {"name":""}.
  auto created = skins::folder_create("");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(records::to_compact(*created), R"({"id":"f1","name":"Noël","coverUrl":null,"createdAt":-5})");
  EXPECT_EQ(only_request().body, R"({"name":""})");
  EXPECT_EQ(only_request().header("Content-Type"), "application/json");

  server.clear_log();
  // The quote and the backslash must reach the body JSON-escaped.
  ASSERT_TRUE(skins::folder_rename("f1", "a\"b\\c").ok());
  EXPECT_EQ(only_request().path, "/api/v1/folders/f1");
  EXPECT_EQ(only_request().method, "PATCH");
  EXPECT_EQ(only_request().body, R"({"name":"a\"b\\c"})");

  // A 200 whose body is not JSON still succeeds, because the move reply is not parsed.
  server.route("PATCH", "/api/v1/skins/*", Reply::status_only(200, "not read"));
  struct Move {
    std::optional<std::string> folder;
    std::string body;
  };
  // nullopt is sent as null, which stays distinct from the empty string.
  for (const Move& m : {Move{std::nullopt, R"({"folderId":null})"}, Move{"", R"({"folderId":""})"},
                        Move{"f1", R"({"folderId":"f1"})"}}) {
    server.clear_log();
    ASSERT_TRUE(skins::skin_folder("s1.png", m.folder).ok());
    EXPECT_EQ(only_request().path, "/api/v1/skins/s1.png/folder");
    EXPECT_EQ(only_request().body, m.body);
  }
}

TEST_F(SkinsLibrary, FolderCoverSendsOneFilePart) {
  store_token();
  server.route("POST", "/api/v1/folders/f1/cover", Reply::json({{"folder", kFolder}}));
  // A missing pad is refused with the image text, not the upload's "PNG base64 invalide.", and
  // nothing is sent.
  EXPECT_EQ(skins::folder_cover("f1", "data:image/png;base64,aGk").error(), "Image base64 invalide.");
  EXPECT_EQ(server.request_count(), 0u);
  auto folder = skins::folder_cover("f1", "data:image/png;base64,aGk=");
  ASSERT_TRUE(folder.ok()) << folder.error();
  auto request = only_request();
  ASSERT_EQ(request.parts.size(), 1u);
  // The cover goes as a single part with fixed part name, filename and media type, whatever prefix
  // the data URL carries.
  EXPECT_EQ(request.parts[0], (LoggedPart{"cover", "cover.png", "image/png", "hi"}));
  EXPECT_EQ(request.header("X-Pellux-Token"), "tok-123");
}
