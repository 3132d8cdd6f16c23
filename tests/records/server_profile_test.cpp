/*
 * Tests reading server catalogs, profiles and pack manifests and writing them back. A record reads
 * from an object or from a fixed-length array in field order, and unknown keys are dropped. Every
 * declared field is written in declaration order, with null for absent optional parts. Bad values
 * are refused with the reader's exact message. Through the text reader, one bad file entry refuses
 * the whole pack manifest and reports a line and column.
 */
#include "records/server_profile.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "records/json_text.hpp"

namespace pellux::records {
namespace {

using namespace testing;

// The base profile for these tests: id, name, description, game version, loader type and pack
// version. Cases below add one member to it or replace it.
const std::string kMinimalProfile =
    R"({"id":"p1","name":"Survie","description":"d","minecraftVersion":"1.20.1",)"
    R"("loader":{"type":"fabric"},"pack":{"version":"3"}})";

// The profile text, which must be a JSON object or array, becomes the only server of a version-1
// catalog.
std::string catalog_with(const std::string& profile) {
  return R"({"version":1,"servers":[)" + profile + "]}";
}

TEST(ServerCatalogRecords, ReadsTheServiceReplyAndWritesItCompact) {
  // Unknown keys at every level are dropped from the output: _validKeyIndexes, extra, the loader's
  // x and the profile's rank. The loader type written as a one-key object reads as NeoForge.
  auto catalog = tree_ok<ServerCatalog>(
      R"({"_validKeyIndexes":[0],"version":7,"updatedAt":"2025-06-01T10:00:00Z","extra":{"x":1},"servers":[
        {"id":"p1","name":"Survie","shortDescription":"Court","description":"Long \"texte\"",
         "minecraftVersion":"1.20.1","loader":{"type":{"neoforge":null},"version":"21.1.1","x":0},
         "server":{"host":"play.example.net","port":25566},
         "branding":{"accent":"#ff0000","banner":null,"icon":"https://i/ic.png"},
         "pack":{"version":"1.0.0","manifest":"packs/p1/manifest.json"},
         "website":"https://w","discord":"https://d","featured":true,"allowExtraMods":false,"rank":3}]})");
  EXPECT_EQ(catalog.version, 7u);
  ASSERT_EQ(catalog.servers.size(), 1u);
  EXPECT_EQ(catalog.servers[0].loader.type, LoaderType::NeoForge);
  // On writing, the loader type becomes the plain string "neoforge".
  EXPECT_EQ(to_compact(catalog),
            R"({"version":7,"updatedAt":"2025-06-01T10:00:00Z","servers":[)"
            R"({"id":"p1","name":"Survie","shortDescription":"Court","description":"Long \"texte\"",)"
            R"("minecraftVersion":"1.20.1","loader":{"type":"neoforge","version":"21.1.1"},)"
            R"("server":{"host":"play.example.net","port":25566},)"
            R"("branding":{"accent":"#ff0000","banner":null,"icon":"https://i/ic.png"},)"
            R"("pack":{"version":"1.0.0","manifest":"packs/p1/manifest.json"},)"
            R"("website":"https://w","discord":"https://d","featured":true,"allowExtraMods":false}]})");

  // A catalog without updatedAt writes it as null, and an empty servers list writes as [].
  EXPECT_EQ(to_compact(tree_ok<ServerCatalog>(R"({"version":3,"servers":[]})")),
            R"({"version":3,"updatedAt":null,"servers":[]})");
}

TEST(ServerCatalogRecords, OptionalPartsAreWrittenAsNull) {
  // Every optional member missing from the base profile is written as null, nested ones included,
  // such as the loader version and the pack manifest.
  auto catalog = tree_ok<ServerCatalog>(catalog_with(kMinimalProfile));
  EXPECT_EQ(to_compact(catalog),
            R"({"version":1,"updatedAt":null,"servers":[{"id":"p1","name":"Survie","shortDescription":null,)"
            R"("description":"d","minecraftVersion":"1.20.1","loader":{"type":"fabric","version":null},)"
            R"("server":null,"branding":null,"pack":{"version":"3","manifest":null},"website":null,)"
            R"("discord":null,"featured":null,"allowExtraMods":null}]})");

  // Optional nested parts may be partial: a server without port, an empty branding object and an
  // explicit null for featured all read, and their missing members become absent.
  auto hosted = tree_ok<ServerProfile>(
      R"({"id":"p","name":"n","description":"d","minecraftVersion":"1.8.9","loader":{"type":"vanilla"},)"
      R"("pack":{"version":"1"},"server":{"host":"h"},"branding":{},"featured":null})");
  ASSERT_TRUE(hosted.server);
  EXPECT_EQ(hosted.server->port, std::nullopt);
  ASSERT_TRUE(hosted.branding);
  EXPECT_FALSE(hosted.branding->accent);
  EXPECT_EQ(hosted.featured, std::nullopt);
  EXPECT_EQ(to_compact(*hosted.server), R"({"host":"h","port":null})");
  EXPECT_EQ(to_compact(*hosted.branding), R"({"accent":null,"banner":null,"icon":null})");
}

// The array form lists the thirteen profile fields in declaration order, with null for absent
// ones. The nested loader, server and pack parts may be arrays too. The result must write the same
// as the equal object form.
TEST(ServerCatalogRecords, ProfileArrayFormHasThirteenElements) {
  const std::string array13 =
      R"(["p","n",null,"d","1.21.4",["quilt","0.26"],["h",25565],null,["2",null],null,null,false,true])";
  auto profile = tree_ok<ServerProfile>(array13);
  EXPECT_EQ(profile.loader.type, LoaderType::Quilt);
  EXPECT_EQ(profile.loader.version, "0.26");
  EXPECT_EQ(profile.server->port, 25565);
  EXPECT_EQ(profile.allowExtraMods, true);
  EXPECT_EQ(profile.featured, false);
  EXPECT_EQ(to_compact(profile), to_compact(tree_ok<ServerProfile>(
      R"({"id":"p","name":"n","description":"d","minecraftVersion":"1.21.4",)"
      R"("loader":{"type":"quilt","version":"0.26"},"server":{"host":"h","port":25565},)"
      R"("pack":{"version":"2"},"featured":false,"allowExtraMods":true})")));

  // Cutting at the last comma drops the final true, leaving 12 elements. Appending a null makes
  // 14. Both are refused, each with its own wording.
  const std::string array12 = array13.substr(0, array13.rfind(',')) + "]";
  EXPECT_EQ(tree_error<ServerProfile>(array12), "invalid length 12, expected struct ServerProfile with 13 elements");
  EXPECT_EQ(tree_error<ServerProfile>(array13.substr(0, array13.size() - 1) + ",null]"),
            "invalid length 14, expected fewer elements in array");
}

TEST(ServerCatalogRecords, RefusesBadValuesWithTheReaderText) {
  // The extra member is inserted just before the profile's final closing brace, so it becomes the
  // last key.
  auto profile_with = [](const std::string& extra) {
    std::string p = kMinimalProfile;
    p.insert(p.size() - 1, "," + extra);
    return p;
  };
  // Every case goes through the tree reader. A port must fit u16 and a catalog version u32. A
  // number written with a fraction part is a type error even when whole. Key names are matched
  // case-sensitively, so a misspelled key counts as missing. The float wording comes from
  // describe_float, so these cases do not pin its format.
  const std::pair<std::string, std::string> cases[] = {
      {catalog_with(profile_with(R"("server":{"host":"h","port":65536})")),
       "invalid value: integer `65536`, expected u16"},
      {catalog_with(profile_with(R"("server":{"host":"h","port":-1})")), "invalid value: integer `-1`, expected u16"},
      {catalog_with(profile_with(R"("server":{"host":"h","port":25565.0})")),
       "invalid type: " + detail::describe_float(25565.0) + ", expected u16"},
      {catalog_with(profile_with(R"("server":{"port":1})")), "missing field `host`"},
      {R"({"version":-1,"servers":[]})", "invalid value: integer `-1`, expected u32"},
      {R"({"version":4294967296,"servers":[]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"version":3.0,"servers":[]})", "invalid type: " + detail::describe_float(3.0) + ", expected u32"},
      {R"({"version":3})", "missing field `servers`"},
      {R"({"servers":[],"updatedAt":5})", "invalid type: integer `5`, expected a string"},
      {catalog_with(R"({"id":"p","description":"d","minecraftVersion":"1","loader":{"type":"forge"}})"),
       "missing field `name`"},
      {catalog_with(profile_with(R"("featured":"yes")")), R"(invalid type: string "yes", expected a boolean)"},
      {catalog_with(R"({"id":"p","name":"n","description":"d","minecraftVersion":"1","loader":{"version":"1"},"pack":{"version":"1"}})"),
       "missing field `type`"},
      {catalog_with(R"({"id":"p","name":"n","description":"d","minecraftVersion":"1","loader":{"type":"Fabric"},"pack":{"version":"1"}})"),
       "unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`"},
      {catalog_with(R"({"id":"p","name":"n","description":"d","minecraftversion":"1","loader":{"type":"forge"},"pack":{"version":"1"}})"),
       "missing field `minecraftVersion`"},
      {catalog_with(profile_with(R"("pack":{"manifest":"m"})")), "missing field `version`"},
      {catalog_with(profile_with(R"("branding":"blue")")),
       R"(invalid type: string "blue", expected struct ServerProfileBranding)"},
      {catalog_with(profile_with(R"("server":["h"])")), "invalid length 1, expected struct ServerEndpoint with 2 elements"},
      // Keys are visited in byte order: `description` sorts before `id`.
      {catalog_with(R"({"id":1,"description":2})"), "invalid type: integer `2`, expected a string"},
      {R"({"version":1,"servers":{}})", "invalid type: map, expected a sequence"},
      {"[1,null]", "invalid length 2, expected struct ServerCatalog with 3 elements"},
      {"null", "invalid type: null, expected struct ServerCatalog"},
  };
  // Each text must parse as a tree; only the reading into ServerCatalog fails.
  for (const auto& [text, message] : cases) EXPECT_EQ(tree_error<ServerCatalog>(text), message) << text;
}

TEST(ServerPackManifestRecords, ReadsTheManifestText) {
  // Object and array entries may be mixed in one files list, and the top-level note is skipped. A
  // null sha1, size or optional reads as absent. The JSON escape in the second path becomes one
  // backslash.
  auto manifest = visit_server_pack_manifest(R"({
  "version": "1.4.0",
  "note": "ignored",
  "files": [
    {"path": "mods/a.jar", "url": "https://cdn/a.jar", "sha1": "ABC", "size": 1024, "optional": false},
    ["config\\b.toml", "https://cdn/b.toml", null, null, true],
    {"path": "options.txt", "url": "https://cdn/o.txt", "sha1": null, "size": null, "optional": null}
  ],
  "remove": ["mods/old.jar"]
})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  ASSERT_EQ(manifest->files.size(), 3u);
  EXPECT_EQ(manifest->files[0].size, 1024u);
  EXPECT_EQ(manifest->files[0].sha1, "ABC");
  EXPECT_EQ(manifest->files[0].optional, false);
  EXPECT_EQ(manifest->files[1].path, "config\\b.toml");
  EXPECT_EQ(manifest->files[1].optional, true);
  EXPECT_EQ(manifest->files[2].size, std::nullopt);
  EXPECT_EQ(manifest->files[2].optional, std::nullopt);
  EXPECT_EQ(manifest->remove, std::vector<std::string>{"mods/old.jar"});

  // A null remove reads as absent and an empty files list reads as empty. A bare array of files
  // reads on its own too.
  auto empty = text_ok<ServerPackManifest>(R"({"version":"x","files":[],"remove":null})");
  EXPECT_TRUE(empty.files.empty());
  EXPECT_FALSE(empty.remove);
  EXPECT_TRUE(text_ok<std::vector<ServerPackFile>>("[]").empty());
}

TEST(ServerPackManifestRecords, OneBadEntryRefusesTheWholeManifest) {
  struct Case {
    std::string text;
    std::string message;
    std::string after;  // the position is just after this text
  };
  // f opens a manifest whose first file is valid, so each failure lies in the second entry, or in
  // a later top-level field.
  const std::string f = R"({"version":"1","files":[{"path":"a","url":"u"},)";
  const Case cases[] = {
      {f + R"({"path":"b","url":"u","path":"c"}]})", "duplicate field `path`", R"("url":"u","path")"},
      {f + R"({"path":"b"}]})", "missing field `url`", R"({"path":"b"})"},
      {f + R"({"size":1}]})", "missing field `path`", R"({"size":1})"},
      {f + R"({"path":"b","url":"u","size":-1}]})", "invalid value: integer `-1`, expected u64", "-1"},
      {f + R"({"path":"b","url":"u","size":"12"}]})", R"(invalid type: string "12", expected u64)", R"("12")"},
      {f + R"({"path":"b","url":"u","sha1":5}]})", "invalid type: integer `5`, expected a string", R"("sha1":5)"},
      {f + R"({"path":"b","url":"u","optional":"true"}]})", R"(invalid type: string "true", expected a boolean)",
       R"("optional":"true")"},
      {f + R"(["b"]]})", "invalid length 1, expected struct ServerPackFile with 5 elements", R"(["b"])"},
      {R"({"version":"1","files":null})", "invalid type: null, expected a sequence", "null"},
      {R"({"version":"1","files":[],"remove":[1]})", "invalid type: integer `1`, expected a string", "[1"},
  };
  for (const auto& c : cases) {
    // at_after adds the column just past the snippet. A duplicate is reported after the repeated
    // key, a missing field after the entry's closing brace, and a bad value just after it.
    EXPECT_EQ(text_error<ServerPackManifest>(c.text), c.message + at_after(c.text, c.after)) << c.text;
  }
  const std::string no_version = R"({"files":[]})";
  // A missing top-level field is reported at the end of the input, where the object closes.
  EXPECT_EQ(text_error<ServerPackManifest>(no_version), "missing field `version`" + at_end(no_version));
  // Non-whitespace after the value is refused; only the start of the message is checked.
  auto trailing = from_text<ServerPackManifest>(R"({"version":"1","files":[]} x)");
  ASSERT_FALSE(trailing.ok());
  EXPECT_TRUE(trailing.error().starts_with("trailing characters")) << trailing.error();
}

}  // namespace
}  // namespace pellux::records
