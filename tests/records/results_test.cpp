/*
 * Pins the exact bytes the result writers produce: keys in declaration order, optional members as
 * null, texts escaped and unsigned numbers up to their type's maximum. It also reads the version
 * list from a real upstream version manifest through a record defined only for this test, with one
 * required field.
 */
#include "records/results.hpp"
#include "records/server_status.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "support/real_fixtures.hpp"

namespace pellux::records {
namespace {

using namespace testing;

TEST(ResultRecords, WriteEveryKeyCompactInTableOrder) {
  // Each pair holds what a writer made and the exact text expected. A pid of 2147483648 and of
  // 4294967295 shows it is written unsigned, not wrapped negative. Default-built records write
  // false, 0 and empty strings, with null for optional members. An empty vector writes [].
  const std::pair<std::string, std::string> cases[] = {
      {serialize_launch_result({4294967295u}), R"({"pid":4294967295})"},
      {serialize_launch_result({2147483648u}), R"({"pid":2147483648})"},
      {to_compact(ServerLiveStatus{}), R"({"online":false,"playersOnline":0,"playersMax":0})"},
      {to_compact(ServerLiveStatus{true, 12, 100}), R"({"online":true,"playersOnline":12,"playersMax":100})"},
      {serialize_direct_server_status({true, 3, 20, std::nullopt}),
       R"({"online":true,"playersOnline":3,"playersMax":20,"motd":null})"},
      {serialize_direct_server_status({}), R"({"online":false,"playersOnline":0,"playersMax":0,"motd":null})"},
      {to_compact(JavaDetection{}), R"({"found":false,"path":"","version":"","major":0})"},
      {to_compact(JavaDetection{true, "/usr/lib/jvm/java-21/bin/java", "21.0.5", 21}),
       R"({"found":true,"path":"/usr/lib/jvm/java-21/bin/java","version":"21.0.5","major":21})"},
      {to_compact(std::vector<ScreenshotEntry>{{"2024-01-01_12.00.00.png", "data:image/png;base64,AA==", std::nullopt}}),
       R"([{"name":"2024-01-01_12.00.00.png","dataUrl":"data:image/png;base64,AA==","modifiedAt":null}])"},
      {to_compact(std::vector<ResourcePackEntry>{{"Faithful.zip", true, 0, "data:image/png;base64,AA=="},
                                 {"Old", false, std::nullopt, std::nullopt}}),
       R"([{"name":"Faithful.zip","enabled":true,"order":0,"iconDataUrl":"data:image/png;base64,AA=="},)"
       R"({"name":"Old","enabled":false,"order":null,"iconDataUrl":null}])"},
      {to_compact(std::vector<ModFileEntry>{{"Sodium", "sodium.jar.disabled", false, 1048576}}),
       R"([{"name":"Sodium","fileName":"sodium.jar.disabled","enabled":false,"sizeBytes":1048576}])"},
      {to_compact(std::vector<LoaderVersionEntry>{{"0.16.9", true}, {"0.16.10-beta", std::nullopt}}),
       R"([{"version":"0.16.9","stable":true},{"version":"0.16.10-beta","stable":null}])"},
      {to_compact(std::vector<ScreenshotEntry>{}), "[]"},
      {to_compact(std::vector<ResourcePackEntry>{}), "[]"},
      {to_compact(std::vector<ModFileEntry>{}), "[]"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(ResultRecords, ProgressPayloadEscapesItsTexts) {
  ProgressPayload p{"files", 3, 0, "Téléchargement \"client.jar\"\\\n\tfin\x01/"};
  EXPECT_EQ(serialize_progress_payload(p),
            R"({"stage":"files","current":3,"total":0,"message":"Téléchargement \"client.jar\"\\\n\tfin\u0001/"})");
  // Counters at the largest unsigned 64-bit value are written in full, and an empty message stays
  // an empty string.
  ProgressPayload big{"assets", 18446744073709551615ull, 18446744073709551615ull, ""};
  EXPECT_EQ(serialize_progress_payload(big),
            R"({"stage":"assets","current":18446744073709551615,"total":18446744073709551615,"message":""})");
}

// installed follows whether an instance id is given. updateAvailable is false only when the
// installed version equals the latest byte for byte, so 1.2 against 1.2.0 counts as an update, and
// so does a missing installed version.
TEST(ResultRecords, ProfileStatusComparesVersionsByteForByte) {
  struct Case {
    std::optional<std::string> instance;
    std::optional<std::string> installed;
    std::string latest;
    std::string json;
  };
  const Case cases[] = {
      {"i1", "1.2", "1.2",
       R"({"installed":true,"instanceId":"i1","installedVersion":"1.2","latestVersion":"1.2","updateAvailable":false})"},
      {"i1", "1.2", "1.2.0",
       R"({"installed":true,"instanceId":"i1","installedVersion":"1.2","latestVersion":"1.2.0","updateAvailable":true})"},
      {"i1", std::nullopt, "1.2",
       R"({"installed":true,"instanceId":"i1","installedVersion":null,"latestVersion":"1.2","updateAvailable":true})"},
      {std::nullopt, std::nullopt, "1.2",
       R"({"installed":false,"instanceId":null,"installedVersion":null,"latestVersion":"1.2","updateAvailable":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_compact(make_server_profile_status(c.instance, c.installed, c.latest)), c.json);
  }
}

TEST(ResultRecords, TextListWriters) {
  std::string line = "resourcePacks:";
  // The writer appends to the string it is given, after the text already there, escaping quotes
  // inside items.
  serialize_resource_pack_list({"vanilla", "file/Faithful 32x.zip", "file/\"q\".zip"}, line);
  EXPECT_EQ(line, R"(resourcePacks:["vanilla","file/Faithful 32x.zip","file/\"q\".zip"])");
  std::string empty;
  serialize_resource_pack_list({}, empty);
  EXPECT_EQ(empty, "[]");

  // A pretty list puts each item on its own line, indented two spaces, while an empty list stays
  // [] with no line break.
  EXPECT_EQ(to_pretty(std::vector<std::string>{"KEY-1", "clé"}), "[\n  \"KEY-1\",\n  \"clé\"\n]");
  EXPECT_EQ(to_pretty(std::vector<std::string>{}), "[]");
  // Each inner list becomes its own nested array, in order.
  EXPECT_EQ(serialize_text_lists({{"project_type:mod"}, {"versions:1.20.1"}}),
            R"([["project_type:mod"],["versions:1.20.1"]])");
  EXPECT_EQ(serialize_text_lists({}), "[]");
}

// Mojang's own manifest, read through a record that keeps only its version list.
struct ManifestVersions {
  std::vector<GameVersionEntry> versions;
};

}  // namespace

// The name feeds reader messages such as "expected struct ...", and fields declares the single
// required key, so a manifest without versions fails to read.
template <>
struct RecordDef<ManifestVersions> {
  static constexpr std::string_view name = "ManifestVersions";
  static constexpr auto fields = std::tuple{required("versions", &ManifestVersions::versions)};
};

namespace {

// Finds one version by id in the fixture's list, then checks that writing it back gives its four
// fields in declaration order with the url unchanged.
TEST(ResultRecords, GameVersionsFromMojangsManifest) {
  const std::string text = ::pellux::testing::real_fixture_text("mojang-version_manifest_v2.json");
  auto manifest = from_text<ManifestVersions>(text);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  const GameVersionEntry* v1122 = nullptr;
  for (const auto& v : manifest->versions) {
    if (v.id == "1.12.2") v1122 = &v;
  }
  ASSERT_NE(v1122, nullptr);
  EXPECT_EQ(v1122->type, "release");
  EXPECT_EQ(v1122->releaseTime, "2017-09-18T08:39:46+00:00");
  // Only the url's ending is pinned.
  EXPECT_TRUE(v1122->url.ends_with("832d95b9f40699d4961394dcf6cf549e65f15dc5/1.12.2.json")) << v1122->url;
  EXPECT_EQ(to_compact(std::vector<GameVersionEntry>{*v1122}),
            R"([{"id":"1.12.2","type":"release","releaseTime":"2017-09-18T08:39:46+00:00","url":")" + v1122->url +
                R"("}])");
}

}  // namespace
}  // namespace pellux::records
