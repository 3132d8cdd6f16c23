// Request answers over small tables built here, with the same routes shapes as the real build.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"

namespace pellux::assets {
namespace {

// Compresses at quality 5 into a buffer sized from the encoder's bound plus a margin; size goes in
// as the capacity and comes back as the written length, which the string is cut to.
std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Owns the bytes a table points into; one stream per file.
struct BuiltTable {
  // Deques, because emplace_back on a deque never moves existing elements, so stream pointers into
  // packed and route names taken from names stay valid as more files are added.
  std::deque<std::string> packed;
  std::deque<std::string> names;
  std::vector<AssetStream> streams;
  std::vector<AssetRoute> routes;

  // The i-th file gets the i-th stream, recording the packed bytes, packed length and unpacked
  // length, and its route points to that stream's index.
  explicit BuiltTable(const std::map<std::string, std::string>& files) {
    for (const auto& [route, bytes] : files) {  // std::map keeps byte order
      const std::string& p = packed.emplace_back(brotli(bytes));
      streams.push_back({reinterpret_cast<const unsigned char*>(p.data()), p.size(), bytes.size()});
      routes.push_back({names.emplace_back(route), streams.size() - 1});
    }
  }
  // Streams point into packed, so the BuiltTable must stay alive while the returned table is used.
  AssetTable table() const { return {routes, streams}; }
};

const std::string kIndex = "<!doctype html>\n<html lang=\"fr\"><title>launcher</title></html>";
const std::string kEditorIndex = "<!DOCTYPE html><html><title>editor</title></html>";
const std::string kScript = "export const launcher = 1;";
const std::string kUnderscore = "export const underscore = 1;";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "rest";
// Starts with a comment rather than a tag, so its type has to come from the route's extension.
const std::string kSvgWithComment = "<!-- icon --> <svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
const std::string kTtf = std::string("\x00\x01\x00\x00\x00\x0b", 6) + "glyphs";
const std::string kWoff2 = "wOF2\x00\x01rest";
const std::string kEot = "\x4c\x50 eot bytes";
const std::string kManifest = "{\"name\":\"editor\"}";
const std::string kCss = "body{margin:0}";
// Served under a route whose percent escape is not valid, which must match literally.
const std::string kOddName = "odd";
// An empty file must still be served as itself, not treated as missing.
const std::string kEmpty;

const std::map<std::string, std::string> kFiles = {
    {"/index.html", kIndex},
    {"/assets/index-Ab12.js", kScript},
    {"/assets/index-Ab12.css", kCss},
    {"/assets/under_score-x1.js", kUnderscore},
    {"/pelluxlauncher.png", kPng},
    {"/ncs/index.html", kEditorIndex},
    {"/ncs/manifest.json", kManifest},
    {"/ncs/assets/eye-open-Zz9.svg", kSvgWithComment},
    {"/ncs/fonts/Lato-Regular.ttf", kTtf},
    {"/ncs/fonts/fontello.woff2", kWoff2},
    {"/ncs/fonts/fontello.eot", kEot},
    {"/odd%zz.js", kOddName},
    {"/ncs/empty.js", kEmpty},
};

struct Case {
  const char* request;
  const std::string* body;
  const char* content_type;
};

// Gives each parameterized case the request text as its printed name.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class AssetLookup : public ::testing::TestWithParam<Case> {};

TEST_P(AssetLookup, AnswersWithTheRightFileAndType) {
  BuiltTable built(kFiles);
  const Case& c = GetParam();
  std::optional<Asset> asset = lookup_in(built.table(), c.request);
  ASSERT_TRUE(asset) << c.request;
  EXPECT_EQ(asset->body, *c.body) << c.request;
  EXPECT_EQ(asset->content_type, c.content_type) << c.request;
}

// Query strings and fragments are dropped, a trailing slash is tolerated, valid escapes of either
// case are decoded while invalid ones stay literal, route matching is case-sensitive with misses
// falling back to /index.html, and both /ncs and /ncs/ reach the editor's index.
INSTANTIATE_TEST_SUITE_P(
    Routes, AssetLookup,
    ::testing::Values(
        Case{"/", &kIndex, "text/html"},
        Case{"", &kIndex, "text/html"},
        Case{"/index", &kIndex, "text/html"},
        Case{"/index.html?pelluxLogs=42&account=A%26B", &kIndex, "text/html"},
        Case{"/?pelluxLogs=", &kIndex, "text/html"},
        Case{"/ncs", &kEditorIndex, "text/html"},
        Case{"/ncs/", &kEditorIndex, "text/html"},
        Case{"/NCS/INDEX.HTML", &kIndex, "text/html"},
        Case{"/ncs/Index.html", &kIndex, "text/html"},
        Case{"/assets/index-Ab12.js?v=3", &kScript, "text/javascript"},
        Case{"/assets/index-Ab12.js#top", &kScript, "text/javascript"},
        Case{"/assets/index-Ab12.css", &kCss, "text/css"},
        Case{"/assets/under%5Fscore-x1.js", &kUnderscore, "text/javascript"},
        Case{"/assets/under%5fscore-x1.js", &kUnderscore, "text/javascript"},
        Case{"/odd%zz.js", &kOddName, "text/javascript"},
        Case{"/ncs/empty.js", &kEmpty, "text/javascript"},
        Case{"/ncs%2Fmanifest.json", &kManifest, "application/json"},
        Case{"/ncs/manifest.json/?x=/y", &kManifest, "application/json"},
        Case{"/assets/missing-Qq.png", &kIndex, "text/html"},
        Case{"/assets/missing-Qq.js", &kIndex, "text/html"},
        Case{"/icons/icon-72.png", &kIndex, "text/html"},
        Case{"/pelluxlauncher.png", &kPng, "image/png"},
        Case{"/pelluxlauncher.png/", &kPng, "image/png"},
        Case{"/ncs/manifest.json", &kManifest, "application/json"},
        Case{"/ncs/assets/eye-open-Zz9.svg", &kSvgWithComment, "image/svg+xml"},
        Case{"/ncs/fonts/Lato-Regular.ttf", &kTtf, "application/font-sfnt"},
        Case{"/ncs/fonts/fontello.woff2", &kWoff2, "application/font-woff"},
        Case{"/ncs/fonts/fontello.eot", &kEot, "text/html"}));

// With no /index.html in the table there is nothing to fall back to, so even "/" goes unanswered.
TEST(AssetLookup, TableWithoutIndexLeavesUnknownRoutesUnanswered) {
  BuiltTable built({{"/assets/index-Ab12.js", kScript}});
  EXPECT_FALSE(lookup_in(built.table(), "/missing.png"));
  EXPECT_FALSE(lookup_in(built.table(), "/"));
  ASSERT_TRUE(lookup_in(built.table(), "/assets/index-Ab12.js"));
}

// Bytes that do not decompress give no answer rather than garbage.
TEST(AssetLookup, CorruptStreamIsNotServed) {
  BuiltTable built({{"/index.html", kIndex}});
  std::string garbage = "not a brotli stream at all";
  built.streams[0] = {reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), kIndex.size()};
  EXPECT_FALSE(lookup_in(built.table(), "/index.html"));
}

// A stream whose recorded size is one off is refused, even though its bytes are intact.
TEST(AssetLookup, StreamOfWrongRecordedSizeIsNotServed) {
  BuiltTable built({{"/index.html", kIndex}});
  built.streams[0].size += 1;
  EXPECT_FALSE(lookup_in(built.table(), "/index.html"));
}

// Leading whitespace before an HTML tag still counts as HTML, a dot in a directory name does not
// give the file an extension, and extensions match regardless of case.
TEST(AssetContentType, SignatureDecidesBeforeExtensionExceptForSvgRoutes) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  EXPECT_EQ(content_type_for("a.js", "/a.js", png), "image/png");
  EXPECT_EQ(content_type_for("a.svg", "/a.svg", png), "image/svg+xml");
  EXPECT_EQ(content_type_for("a.js", "/a.js", "  \n<HTML>"), "text/html");
  EXPECT_EQ(content_type_for("a.js", "/a.js", "<a.b>"), "text/javascript");  // "<A" needs a space or ">"
  EXPECT_EQ(content_type_for("dir.v2/file", "/dir.v2/file", "plain"), "text/html");
  EXPECT_EQ(content_type_for("APP.JS", "/APP.JS", "x"), "text/javascript");
}

}  // namespace
}  // namespace pellux::assets
