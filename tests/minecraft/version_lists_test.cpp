// Reading the game version list and the loader version lists from their real sources.
#include <gtest/gtest.h>

#include <string>

#include "support/real_fixtures.hpp"
#include "minecraft/loader_versions.hpp"
#include "minecraft/version_manifest.hpp"
#include "records/results.hpp"

namespace pellux::minecraft {
namespace {

using pellux::testing::real_fixture;
using pellux::testing::real_fixture_text;

// Turns a JSON literal into a tree so the readers can be fed hand-written shapes beside the real
// fixtures; each literal passed here is valid JSON.
nlohmann::json tree(const char* text) { return records::parse_tree(text).value(); }

TEST(VersionManifest, KeepsTheReleasesOfTheRealManifestInOrder) {
  // The real manifest also lists other kinds of entry, and only the 102 typed release survive; the
  // first one kept is the manifest's first release, so the manifest's order is kept.
  auto releases = releases_from_manifest(real_fixture("mojang-version_manifest_v2.json"));
  ASSERT_EQ(releases.size(), 102u);
  // The compact form shows exactly the four members id, type, releaseTime and url, so no other
  // member of a manifest entry is carried into the record.
  EXPECT_EQ(records::to_compact(releases.front()),
            R"({"id":"26.2","type":"release","releaseTime":"2026-06-16T12:03:33+00:00",)"
            R"("url":"https://piston-meta.mojang.com/v1/packages/c75d82e7fa6eca5a043dab0c6cf77cb8317644f4/26.2.json"})");
  for (const auto& r : releases) EXPECT_EQ(r.type, "release");
  // find_game_version returns the whole record, so the version file's url comes with it.
  auto v1201 = find_game_version(releases, "1.20.1");
  ASSERT_TRUE(v1201.has_value());
  EXPECT_EQ(v1201->url,
            "https://piston-meta.mojang.com/v1/packages/e846101ba6cf0b548e8b71624c7351b6458c5349/1.20.1.json");
  // Snapshots are not offered, and names differ in case.
  EXPECT_FALSE(find_game_version(releases, "26.3-snapshot-9").has_value());
  // The trailing space is not trimmed, so the lookup is an exact text comparison on the id.
  EXPECT_FALSE(find_game_version(releases, "1.20.1 ").has_value());
}

TEST(VersionManifest, SkipsMalformedEntriesAndShapes) {
  // Only a and g keep all four members as text with type exactly release. b lacks releaseTime, c
  // has a numeric url, d differs in case, e is another type and f is not an object. The extra
  // member on a does not reject it.
  const char* manifest = R"({"versions":[
      {"id":"a","type":"release","releaseTime":"t","url":"u","extra":1},
      {"id":"b","type":"release","url":"u"},
      {"id":"c","type":"release","releaseTime":"t","url":5},
      {"id":"d","type":"Release","releaseTime":"t","url":"u"},
      {"id":"e","type":"old_beta","releaseTime":"t","url":"u"},
      "f",
      {"id":"g","type":"release","releaseTime":"t","url":"u"}]})";
  auto releases = releases_from_manifest(tree(manifest));
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0].id, "a");
  EXPECT_EQ(releases[1].id, "g");
  // A missing versions member, a versions object instead of an array, and a root array each give
  // an empty list rather than an error.
  EXPECT_TRUE(releases_from_manifest(tree(R"({"latest":{}})")).empty());
  EXPECT_TRUE(releases_from_manifest(tree(R"({"versions":{"id":"a"}})")).empty());
  EXPECT_TRUE(releases_from_manifest(tree("[]")).empty());
}

// The service's per-game reply wraps each loader as {"loader": {...}} beside other members.
nlohmann::json wrapped_loader_reply(const nlohmann::json& loaders) {
  // Each loader goes under "loader" beside an intermediary member, which the readers must ignore.
  nlohmann::json reply = nlohmann::json::array();
  for (const auto& loader : loaders) reply.push_back({{"loader", loader}, {"intermediary", {{"version", "1.20.1"}}}});
  return reply;
}

TEST(LoaderVersions, FabricFromTheRealList) {
  nlohmann::json loaders = real_fixture("fabric-meta-v2-versions-loader.json");
  // Every entry of the real list comes through the wrapped form, and stable is read per loader:
  // the newest is true and the next false.
  auto list = fabric_loader_versions(wrapped_loader_reply(loaders));
  ASSERT_EQ(list.size(), loaders.size());
  EXPECT_EQ(records::to_compact(std::vector(list.begin(), list.begin() + 2)),
            R"([{"version":"0.19.3","stable":true},{"version":"0.19.2","stable":false}])");
  EXPECT_EQ(list.back().version, loaders.back()["version"]);
}

TEST(LoaderVersions, QuiltFromTheRealListIsAlwaysStable) {
  nlohmann::json loaders = real_fixture("quilt-meta-v3-versions-loader.json");
  // Quilt entries come from the same wrapped form as Fabric's.
  auto list = quilt_loader_versions(wrapped_loader_reply(loaders));
  ASSERT_EQ(list.size(), loaders.size());
  EXPECT_EQ(list.front().version, loaders.front()["version"]);
  // Stable is set to true for every Quilt entry, whatever the source holds, as the shape test
  // below also shows.
  for (const auto& e : list) EXPECT_EQ(e.stable, true) << e.version;
}

TEST(LoaderVersions, MetadataServiceShapes) {
  // Of the seven elements, only the first three have a loader object whose version is text. A
  // numeric version, a loader given as text, a missing loader and a bare number are all dropped.
  const char* reply = R"([
      {"loader":{"version":"0.3","stable":true}},
      {"loader":{"version":"0.2"}},
      {"loader":{"version":"0.1","stable":"yes"}},
      {"loader":{"version":4,"stable":true}},
      {"loader":"0.0"},
      {"version":"x"},
      7])";
  // Fabric keeps stable only when it is a boolean. A missing value or the text "yes" both become
  // null.
  EXPECT_EQ(records::to_compact(fabric_loader_versions(tree(reply))),
            R"([{"version":"0.3","stable":true},{"version":"0.2","stable":null},{"version":"0.1","stable":null}])");
  // Quilt keeps the same three entries, but each one has stable set to true.
  EXPECT_EQ(records::to_compact(quilt_loader_versions(tree(reply))),
            R"([{"version":"0.3","stable":true},{"version":"0.2","stable":true},{"version":"0.1","stable":true}])");
  // An error object with status 200 gives nothing.
  EXPECT_TRUE(fabric_loader_versions(tree(R"({"error":"not found"})")).empty());
  // A root that is not an array gives an empty list: here an error object, or null.
  EXPECT_TRUE(quilt_loader_versions(tree("null")).empty());
}

TEST(LoaderVersions, ForgeFromTheRealMetadataNewestFirst) {
  // Forge entries are the metadata versions that start with the game version followed by a dash.
  // That prefix is removed, and the file's order is reversed so the newest comes first. For 1.20.1
  // this gives 52 entries.
  auto list = forge_loader_versions(real_fixture_text("neoforged-forge-maven-metadata.xml"), "1.20.1");
  ASSERT_EQ(list.size(), 52u);
  EXPECT_EQ(records::to_compact(list.front()), R"({"version":"47.1.96","stable":true})");
  // The real metadata must not yield 47.1.82 for this game version.
  for (const auto& e : list) EXPECT_NE(e.version, "47.1.82");
  EXPECT_EQ(list.back().version, "47.1.7");  // the file's first entry comes last
  // 1.20 matches nothing, because the prefix includes the dash: "1.20-" is not the start of
  // "1.20.1-…".
  EXPECT_TRUE(forge_loader_versions(real_fixture_text("neoforged-forge-maven-metadata.xml"), "1.20").empty());
}

TEST(LoaderVersions, ForgePrefixCases) {
  const char* xml =
      "<versions><version>1.20.1-47.2.0</version><version>1.20.10-x</version>"
      "<version>1.20.1-</version><version>1.20.1-47.3.0</version></versions>";
  // The prefix is "1.20.1-". "1.20.10-x" fails because a 0 follows, not a dash. "1.20.1-" leaves
  // an empty version, which is still kept. Reversing the file's order gives 47.3.0, "", 47.2.0.
  EXPECT_EQ(records::to_compact(forge_loader_versions(xml, "1.20.1")),
            R"([{"version":"47.3.0","stable":true},{"version":"","stable":true},{"version":"47.2.0","stable":true}])");
}

TEST(LoaderVersions, NeoforgePrefixFromTheGameVersion) {
  const char* xml =
      "<metadata><versioning><versions><version>20.1.5</version><version>21.4.1-beta</version>"
      "<version>20.1.10</version><version>20.10.1</version><version>21.4.2</version></versions>"
      "</versioning></metadata>";
  struct Case {
    const char* game;
    const char* expected;
  };
  const Case cases[] = {
      {"1.20.1", R"([{"version":"20.1.10","stable":true},{"version":"20.1.5","stable":true}])"},
      {"1.20.1.5", R"([{"version":"20.1.10","stable":true},{"version":"20.1.5","stable":true}])"},
      {"1.21.4", R"([{"version":"21.4.2","stable":true},{"version":"21.4.1-beta","stable":true}])"},
      {"1.20", "[]"},
      {"2.0.0", "[]"},
      {"snapshot", "[]"},
      {"1..", "[]"},  // empty pieces give the prefix ".", which nothing starts with
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::to_compact(neoforge_loader_versions(xml, c.game)), c.expected) << c.game;
  }
}

// Versions are taken by scanning for the element pattern, not by parsing XML. Text inside a
// comment counts, entities are left as written, and whitespace is kept.
TEST(LoaderVersions, MavenVersionsMatchTheVersionElementPattern) {
  const char* xml =
      "<!-- <version>commented</version> --><a><version>1</version></a>"
      "<version></version><version>2&amp;3</version><version><version>4</version>"
      "<version>5</versions><version>6 </version>";
  // The empty element is skipped, so content needs at least one character. Content cannot hold
  // '<': a nested open restarts at the inner element, and "5</versions>…" never closes before the
  // next opening tag, so 5 is lost.
  EXPECT_EQ(extract_maven_versions(xml), (std::vector<std::string>{"commented", "1", "2&amp;3", "4", "6 "}));
  EXPECT_TRUE(extract_maven_versions("").empty());
}

}  // namespace
}  // namespace pellux::minecraft
