// The table built into the program from the real front-end build.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "assets/asset_table.hpp"

namespace pellux::assets {
namespace {

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
};

// Reads four bytes big-endian; each byte goes through uint8_t first so high bytes do not
// sign-extend when widened.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// In a PNG the IHDR chunk follows the 8-byte signature and its 4-byte length, so its type sits at
// 12, width at 16, height at 20, bit depth at 24 and color type at 25; 33 bytes cover the
// signature, length, type, 13 data bytes and the CRC.
PngHeader png_header(const std::string& png) {
  EXPECT_GE(png.size(), 33u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  return {be32(png, 16), be32(png, 20), std::uint8_t(png[24]), std::uint8_t(png[25])};
}

std::string hashed_logo_route() {
  for (const AssetRoute& r : embedded_asset_table().routes) {
    // The first route of the hashed form wins; an empty string means none was found.
    if (r.route.starts_with("/assets/pelluxlauncher-") && r.route.ends_with(".png")) return std::string(r.route);
  }
  return {};
}

TEST(EmbeddedAssets, RootServesTheEntryDocumentWithTheSplash) {
  auto root = lookup("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->content_type, "text/html");
  EXPECT_NE(root->body.find("id=\"pellux-preboot\""), std::string::npos);
  EXPECT_NE(root->body.find("id=\"root\""), std::string::npos);
  auto index = lookup("/index.html?pelluxLogs=7&account=Steve");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, root->body);
}

TEST(EmbeddedAssets, EveryFileTheEntryDocumentNamesIsServedWithItsType) {
  auto index = lookup("/index.html");
  ASSERT_TRUE(index);
  // Captures the absolute /assets/ path inside each src or href attribute of the entry document.
  const std::regex ref(R"re((?:src|href)="(/assets/[^"]+)")re");
  int seen = 0;
  for (std::sregex_iterator it(index->body.begin(), index->body.end(), ref), end; it != end; ++it, ++seen) {
    std::string route = (*it)[1];
    // Checks the table itself first, because lookup alone would fall back to the entry document
    // and return something even for a missing file.
    ASSERT_NE(find_route(embedded_asset_table(), route), nullptr) << route;
    auto asset = lookup(route);
    ASSERT_TRUE(asset);
    if (route.ends_with(".js")) {
      EXPECT_EQ(asset->content_type, "text/javascript") << route;
    } else if (route.ends_with(".css")) {
      EXPECT_EQ(asset->content_type, "text/css") << route;
    }
  }
  EXPECT_GE(seen, 2) << "the entry document names its script and style sheet";
}

TEST(EmbeddedAssets, LauncherLogoIsOneStreamUnderTwoRoutes) {
  std::string hashed = hashed_logo_route();
  ASSERT_FALSE(hashed.empty());
  const AssetRoute* fixed = find_route(embedded_asset_table(), "/pelluxlauncher.png");
  const AssetRoute* named = find_route(embedded_asset_table(), hashed);
  ASSERT_TRUE(fixed && named);
  // Both routes share one stream index, so the image is stored once.
  EXPECT_EQ(fixed->stream, named->stream);

  auto a = lookup("/pelluxlauncher.png");
  auto b = lookup(hashed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, b->body);
  EXPECT_EQ(a->content_type, "image/png");
  PngHeader h = png_header(a->body);
  EXPECT_EQ(h.width, 1254u);
  EXPECT_EQ(h.height, 1254u);
  EXPECT_EQ(h.bit_depth, 8);
  EXPECT_EQ(h.color_type, 6);  // RGBA
}

TEST(EmbeddedAssets, ModrinthLogoIsA280SquarePng) {
  auto logo = lookup("/modrinth-logo.png");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->content_type, "image/png");
  PngHeader h = png_header(logo->body);
  EXPECT_EQ(h.width, 280u);
  EXPECT_EQ(h.height, 280u);
}

TEST(EmbeddedAssets, MissingImageAnswersWithTheEntryDocument) {
  auto missing = lookup("/assets/nothing-here.png");
  auto index = lookup("/index.html");
  ASSERT_TRUE(missing && index);
  EXPECT_EQ(missing->body, index->body);
  EXPECT_EQ(missing->content_type, "text/html");
}

TEST(EmbeddedAssets, RoutesAreSortedForExactLookup) {
  const auto& routes = embedded_asset_table().routes;
  // Strictly increasing order also rules out duplicate routes.
  for (std::size_t i = 1; i < routes.size(); ++i) EXPECT_LT(routes[i - 1].route, routes[i].route);
}

}  // namespace
}  // namespace pellux::assets
