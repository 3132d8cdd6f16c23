/*
 * Checks the records exchanged with the Modrinth API and the modpack index format: the search
 * command argument, the search, project and version replies, the mrpack index and the install
 * results. Readers take text or a tree and return a result with ok() and error(), and to_compact
 * writes the camelCase form. Refusal tables append at_after or at_end to a base message, so each
 * expected line and column is derived from the text itself. detail::describe_float supplies the
 * float wording the reader itself uses.
 */
#include "records/modrinth.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "support/real_fixtures.hpp"
#include "records/json_text.hpp"

namespace pellux::records {
namespace {

using namespace testing;

// One hit of the API's search reply, in its own snake_case form.
const std::string kApiHit =
    R"({"project_id":"AANobbMI","project_type":"mod","slug":"sodium","author":"jellysquid3",)"
    R"("title":"Sodium","description":"Rendu \"rapide\"","categories":["optimization","fabric"],)"
    R"("display_categories":["optimization"],"versions":["1.20.1","1.21.4"],"downloads":61234567,)"
    R"("follows":24000,"icon_url":"https://cdn.modrinth.com/icon.png","date_created":"2020-01-01T00:00:00Z",)"
    R"("date_modified":"2025-01-02T03:04:05.678Z","latest_version":"mc1.21.4-0.6.5","license":"PolyForm"})";

// This is the compact form of kApiHit. Keys become camelCase in the record's own order, and
// display_categories, date_created and license are not kept.
const std::string kWrittenHit =
    R"({"projectId":"AANobbMI","slug":"sodium","projectType":"mod","title":"Sodium",)"
    R"("description":"Rendu \"rapide\"","author":"jellysquid3","categories":["optimization","fabric"],)"
    R"("versions":["1.20.1","1.21.4"],"downloads":61234567,"follows":24000,)"
    R"("iconUrl":"https://cdn.modrinth.com/icon.png","dateModified":"2025-01-02T03:04:05.678Z",)"
    R"("latestVersion":"mc1.21.4-0.6.5"})";

// arg_search_modrinth reads the value under "input". An empty object leaves all seven optional
// fields unset. Given values are kept as sent: query is not trimmed, loader is not case-folded, an
// explicit null limit stays unset and the unknown page key is ignored.
TEST(ModrinthRecords, SearchInputArgument) {
  auto all_none = arg_search_modrinth(tree_of(R"({"input":{}})"));
  ASSERT_TRUE(all_none.ok()) << all_none.error();
  EXPECT_FALSE(all_none->query || all_none->projectType || all_none->minecraftVersion || all_none->loader ||
               all_none->sort || all_none->offset || all_none->limit);

  auto full = arg_search_modrinth(tree_of(
      R"({"input":{"query":" sodium ","projectType":"mod","minecraftVersion":"1.20.1","loader":"Fabric",)"
      R"("sort":"downloads","offset":48,"limit":null,"page":2}})"));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->query, " sodium ");
  EXPECT_EQ(full->loader, "Fabric");
  EXPECT_EQ(full->offset, 48u);
  EXPECT_EQ(full->limit, std::nullopt);

  // The array form needs all seven positions. 4294967295 is the u32 maximum and is accepted as
  // limit, while 4294967296 in the refusals is one too many.
  auto arrayed = arg_search_modrinth(tree_of(R"({"input":[null,null,null,null,null,null,4294967295]})"));
  ASSERT_TRUE(arrayed.ok()) << arrayed.error();
  EXPECT_EQ(arrayed->limit, 4294967295u);

  // Every refusal is compared with this prefix attached, as the loop checks, including the missing
  // input key.
  const std::string prefix = "invalid args `input` for command `search_modrinth`: ";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"input":{"limit":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"input":{"limit":2.5}})", "invalid type: " + detail::describe_float(2.5) + ", expected u32"},
      {R"({"input":{"offset":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"input":{"query":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"input":[null,null,null,null,null,null]})", "invalid length 6, expected struct ModrinthSearchInput with 7 elements"},
      {R"({"input":[null,null,null,null,null,null,null,null]})", "invalid length 8, expected fewer elements in array"},
      {R"({"input":3})", "invalid type: integer `3`, expected struct ModrinthSearchInput"},
      {R"({})", "command search_modrinth missing required key input"},
  };
  for (const auto& [args, message] : cases) {
    auto got = arg_search_modrinth(tree_of(args));
    ASSERT_FALSE(got.ok()) << args;
    EXPECT_EQ(got.error(), prefix + message) << args;
  }
}

// The reader accepts the API's snake_case keys as well as the record's camelCase keys, so the
// written form reads back to the same compact text.
TEST(ModrinthRecords, SearchReplyReadsApiKeysAndWritesCamelCase) {
  auto result = read_modrinth_search_result(R"({"hits":[)" + kApiHit + R"(],"offset":0,"limit":24,"total_hits":1})");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(to_compact(*result),
            R"({"hits":[)" + kWrittenHit + R"(],"offset":0,"limit":24,"totalHits":1})");
  // Our own written form reads back to the same record.
  auto again = read_modrinth_search_result(to_compact(*result));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(to_compact(*again), to_compact(*result));

  // bare mixes both spellings, with icon_url beside camelCase keys. It leaves out slug, which is
  // then written as null.
  auto bare = text_ok<ModrinthProject>(
      R"({"projectId":"x","projectType":"modpack","title":"t","description":"d","author":"a","categories":[],)"
      R"("versions":[],"downloads":0,"follows":0,"icon_url":null,"dateModified":"m","latestVersion":"l"})");
  EXPECT_EQ(to_compact(bare),
            R"({"projectId":"x","slug":null,"projectType":"modpack","title":"t","description":"d","author":"a",)"
            R"("categories":[],"versions":[],"downloads":0,"follows":0,"iconUrl":null,"dateModified":"m","latestVersion":"l"})");
  // A default-constructed result writes zero counts and an empty hits array.
  EXPECT_EQ(to_compact(ModrinthSearchResult{}), R"({"hits":[],"offset":0,"limit":0,"totalHits":0})");
}

TEST(ModrinthRecords, SearchReplyRefusals) {
  auto with_hit = [](const std::string& hit) { return R"({"hits":[)" + hit + R"(],"offset":0,"limit":24,"totalHits":1})"; };
  // Replaces only the first occurrence of from in kApiHit, so each row changes exactly one spot of
  // the hit.
  auto hit_replacing = [](const std::string& from, const std::string& to) {
    std::string h = kApiHit;
    h.replace(h.find(from), from.size(), to);
    return h;
  };
  struct Case {
    std::string text;
    std::string message;
    std::string after;
  };
  // Both spellings of a key count as one field. So project_id followed by projectId is a
  // duplicate, named by its camelCase form and reported after the second key; total_hits after
  // totalHits works the same way. A missing field is reported after the hit's closing brace, and
  // 6e7 fails for a u64 field.
  const Case cases[] = {
      {with_hit(hit_replacing(R"("project_id":"AANobbMI",)", R"("project_id":"a","projectId":"b",)")),
       "duplicate field `projectId`", R"("projectId")"},
      {with_hit(hit_replacing(R"("downloads":61234567,)", "")), "missing field `downloads`", R"("PolyForm"})"},
      {with_hit(hit_replacing("61234567", "-3")), "invalid value: integer `-3`, expected u64", "-3"},
      {with_hit(hit_replacing("61234567", "6e7")), "invalid type: " + detail::describe_float(6e7) + ", expected u64",
       "6e7"},
      {with_hit(hit_replacing(R"(["1.20.1","1.21.4"])", "null")), "invalid type: null, expected a sequence",
       R"("versions":null)"},
      {R"({"hits":[],"offset":0,"limit":24,"totalHits":1,"total_hits":1})", "duplicate field `totalHits`",
       R"("total_hits")"},
  };
  // at_after derives the expected line and column from c.after, so each row names only the token
  // where reading stops.
  for (const auto& c : cases) {
    auto got = read_modrinth_search_result(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.message + at_after(c.text, c.after)) << c.text;
  }
  const std::string no_total = R"({"hits":[],"offset":0,"limit":24})";
  // When the whole reply lacks totalHits, the error points at the end of the text, which at_end
  // computes.
  EXPECT_EQ(text_error<ModrinthSearchResult>(no_total), "missing field `totalHits`" + at_end(no_total));
}

TEST(ModrinthRecords, ProjectAndVersionReplies) {
  // read_project_info reads only icon_url. The camelCase iconUrl is not an alias here and is
  // skipped, so the explicit null leaves icon_url unset.
  auto project = read_project_info(R"({"title":"Fabulously Optimized","iconUrl":"ignored","icon_url":null})");
  ASSERT_TRUE(project.ok()) << project.error();
  EXPECT_EQ(project->title, "Fabulously Optimized");
  EXPECT_EQ(project->icon_url, std::nullopt);

  // Absent game_versions, loaders and files default to empty, and a file's hashes may be empty or
  // left out. primary and size are read as given.
  auto versions = visit_vec_version_info(
      R"([{"id":"v2","name":"2.0","game_versions":["1.21.4"],"loaders":["fabric","quilt"],"files":[
            {"url":"https://cdn/a.jar","filename":"a.jar","primary":true,"size":42,"hashes":{}},
            {"url":"https://cdn/b.jar","filename":"b.jar","primary":false,"size":0}]},
          {"id":"v1","name":"1.0"}])");
  ASSERT_TRUE(versions.ok()) << versions.error();
  ASSERT_EQ(versions->size(), 2u);
  EXPECT_EQ((*versions)[0].files[0].size, 42u);
  EXPECT_TRUE((*versions)[0].files[0].primary);
  EXPECT_EQ((*versions)[0].loaders, (std::vector<std::string>{"fabric", "quilt"}));
  EXPECT_TRUE((*versions)[1].game_versions.empty() && (*versions)[1].loaders.empty() && (*versions)[1].files.empty());

  const std::pair<std::string, std::string> refusals[] = {
      {R"([{"id":"v1","name":"1"},{"id":"v2"}])", "missing field `name`"},
      {R"([{"id":"v1","name":"1","files":[{"url":"u","filename":"f","size":1}]}])", "missing field `primary`"},
      {R"([{"id":"v1","name":"1","files":[{"url":"u","filename":"f","primary":"yes","size":1}]}])",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"([{"id":"v1","name":"1","loaders":null}])", "invalid type: null, expected a sequence"},
      {R"({"title":"x"})", "invalid type: map, expected a sequence"},
  };
  // Refusals are matched by message prefix only, so their columns are not fixed here. A top-level
  // object fails because a sequence is expected.
  for (const auto& [text, message] : refusals) {
    auto got = visit_vec_version_info(text);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_TRUE(got.error().starts_with(message + " at line 1 column ")) << got.error();
  }
  // Two arrays in one text fail as trailing characters after the first one.
  auto trailing = visit_vec_version_info(R"([] [])");
  ASSERT_FALSE(trailing.ok());
  EXPECT_TRUE(trailing.error().starts_with("trailing characters")) << trailing.error();
}

TEST(ModrinthRecords, RealModpackIndex) {
  // Reads a real modpack index fixture. mrpack_minecraft_version takes the "minecraft" dependency
  // entry. The sha512 hash is 128 hex digits, that is 512 bits at four bits per digit.
  auto index = visit_mrpack_index(::pellux::testing::real_fixture_text("modrinth.index-128mbpack.json"));
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_EQ(index->formatVersion, 1u);
  EXPECT_EQ(index->game, "minecraft");
  EXPECT_EQ(mrpack_minecraft_version(index->dependencies), "1.20.2");
  EXPECT_EQ(index->dependencies.at("fabric-loader"), "0.14.24");
  ASSERT_FALSE(index->files.empty());
  const MrPackFile& first = index->files.front();
  EXPECT_EQ(first.path, "mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar");
  EXPECT_EQ(first.fileSize, 719016u);
  EXPECT_EQ(first.hashes.sha1, "cb77c14bfc458066eda3c7962c3286e0f973725e");
  ASSERT_EQ(first.hashes.sha512->size(), 128u);
  ASSERT_TRUE(first.env);
  EXPECT_EQ(first.env->client, "required");
  EXPECT_EQ(first.downloads,
            std::vector<std::string>{"https://cdn.modrinth.com/data/qQyHxfxd/versions/xQyq2W5g/NoChatReports-FABRIC-1.20.2-v2.3.1.jar"});
}

TEST(ModrinthRecords, ModpackIndexRules) {
  // formatVersion, game, versionId and name are enough for an index. files and dependencies
  // default to empty and summary to unset. Without a minecraft dependency,
  // mrpack_minecraft_version returns nullopt.
  auto minimal = visit_mrpack_index(R"({"formatVersion":1,"game":"minecraft","versionId":"1.0","name":"P"})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_TRUE(minimal->files.empty());
  EXPECT_TRUE(minimal->dependencies.empty());
  EXPECT_EQ(minimal->summary, std::nullopt);
  EXPECT_EQ(mrpack_minecraft_version(minimal->dependencies), std::nullopt);

  // A repeated key inside dependencies is not refused; the later value wins, so 1.21.4 is
  // returned. A null fileSize or env reads as unset, unknown hash kinds such as md5 are dropped,
  // and an env without client leaves client unset.
  auto loose = visit_mrpack_index(
      R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"P","summary":null,
          "dependencies":{"minecraft":"1.20.1","minecraft":"1.21.4","forge":"47.4.10"},
          "files":[{"path":"mods/a.jar","hashes":{"sha1":"aa","md5":"ignored"},"downloads":[],"env":null,"fileSize":null},
                   {"path":"mods/b.jar","hashes":{},"downloads":["https://x"],"env":{"server":"required"}}]})");
  ASSERT_TRUE(loose.ok()) << loose.error();
  EXPECT_EQ(mrpack_minecraft_version(loose->dependencies), "1.21.4");
  EXPECT_EQ(loose->files[0].fileSize, std::nullopt);
  EXPECT_FALSE(loose->files[0].env);
  EXPECT_EQ(loose->files[1].env->client, std::nullopt);
  EXPECT_EQ(loose->files[1].hashes.sha512, std::nullopt);

  // base has no closing brace, so each row appends its own keys. A repeated name is a duplicate
  // struct field and is refused, unlike the repeated dependency key above.
  const std::string base = R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"P",)";
  struct Case {
    std::string text;
    std::string message;
    std::string after;
  };
  // Missing downloads is reported after the second file object, and missing hashes after that
  // file's downloads entry: both at the end of the object that lacks the field. Float, string and
  // negative values for formatVersion all fail as u32.
  const Case cases[] = {
      {R"({"formatVersion":1.0,"game":"g","versionId":"1","name":"P"})",
       "invalid type: " + detail::describe_float(1.0) + ", expected u32", "1.0"},
      {R"({"formatVersion":"1","game":"g","versionId":"1","name":"P"})", R"(invalid type: string "1", expected u32)",
       R"("1")"},
      {R"({"formatVersion":-1,"game":"g","versionId":"1","name":"P"})", "invalid value: integer `-1`, expected u32",
       "-1"},
      {base + R"("files":[{"path":"a","hashes":{},"downloads":[]},{"path":"b","hashes":{}}]})",
       "missing field `downloads`", R"({"path":"b","hashes":{}})"},
      {base + R"("files":[{"path":"a","downloads":[]}]})", "missing field `hashes`", R"("downloads":[]})"},
      {base + R"("dependencies":{"minecraft":1}})", "invalid type: integer `1`, expected a string", R"("minecraft":1)"},
      {base + R"("files":null})", "invalid type: null, expected a sequence", R"("files":null)"},
      {base + R"("name":"Q"})", "duplicate field `name`", R"("P","name")"},
  };
  for (const auto& c : cases) {
    auto got = visit_mrpack_index(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), c.message + at_after(c.text, c.after)) << c.text;
  }
  const std::string no_version_id = R"({"formatVersion":1,"game":"minecraft","name":"P"})";
  // A missing top-level versionId is reported at the end of the text.
  EXPECT_EQ(text_error<MrPackIndex>(no_version_id), "missing field `versionId`" + at_end(no_version_id));
}

TEST(ModrinthRecords, InstallResults) {
  // Install results write the loader by its JSON name, escape quotes inside the instance name and
  // write an absent loaderVersion as null.
  EXPECT_EQ(to_compact(ModpackInstallResult{"abc", "Pack \"Fab\"", "1.20.2", LoaderType::NeoForge, std::nullopt, 42}),
            R"({"instanceId":"abc","instanceName":"Pack \"Fab\"","minecraftVersion":"1.20.2","loader":"neoforge","loaderVersion":null,"filesInstalled":42})");
  EXPECT_EQ(to_compact(ModpackInstallResult{"abc", "P", "1.20.2", LoaderType::Fabric, "0.14.24", 0}),
            R"({"instanceId":"abc","instanceName":"P","minecraftVersion":"1.20.2","loader":"fabric","loaderVersion":"0.14.24","filesInstalled":0})");
  const std::pair<std::string, std::string> destinations[] = {
      {"mods", R"({"instanceId":"i","filename":"sodium.jar","destination":"mods"})"},
      {"resourcepacks", R"({"instanceId":"i","filename":"sodium.jar","destination":"resourcepacks"})"},
      {"shaderpacks", R"({"instanceId":"i","filename":"sodium.jar","destination":"shaderpacks"})"},
  };
  // The destination is written back exactly as the given string for each of the three folders.
  for (const auto& [dest, json] : destinations) {
    EXPECT_EQ(to_compact(ContentInstallResult{"i", "sodium.jar", dest}), json);
  }
}

}  // namespace
}  // namespace pellux::records
