// A manifest that lists one place many times: the sync folds its entries by place as it reads
// them, so each place costs one download, one removal and one event at most.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/codec.hpp"
#include "server_profiles/pack_paths.hpp"
#include "support/files.hpp"
#include "support/immutable.hpp"
#include "sync_fixture.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using server_profiles::FoldedPackManifest;

std::vector<std::string> paths_of(const std::vector<records::ServerPackFile>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.path);
  return out;
}

TEST(FoldedManifest, AnEarlierEntryOfAPlaceGivesWayToItsLastAndEachPlaceIsRemovedOnce) {
  auto folded = records::visit_server_pack_manifest<server_profiles::FilesByPlace, server_profiles::RemovalsByPlace>(R"({
    "version": "1",
    "files": [
      {"path": "options.txt", "url": "http://h/1"},
      {"path": "mods/a.jar", "url": "http://h/a"},
      {"path": "./options.txt", "url": "http://h/2", "optional": true},
      {"path": "mods/A.jar", "url": "http://h/A"},
      {"path": "../x", "url": "http://h/x1"},
      {"path": "mods\\a.jar", "url": "http://h/a2", "size": 3},
      {"path": "..\\x", "url": "http://h/x2"},
      {"path": "../x", "url": "http://h/x3"}
    ],
    "remove": ["resourcepacks", "resourcepacks/", "shaderpacks", "./resourcepacks", "resourcepacks\\", "/abs",
               "/abs", "ResourcePacks"]
  })");
  ASSERT_TRUE(folded.ok()) << folded.error();
  const auto& files = folded->files.entries;
  // Where the first entry stood, what the last one says; refused paths stay apart by their text.
  // The optional entry of options.txt is dropped, never taking the place of the required one.
  EXPECT_EQ(paths_of(files), (std::vector<std::string>{"options.txt", "mods\\a.jar", "mods/A.jar", "../x", "..\\x"}));
  EXPECT_EQ(files[0].url, "http://h/1");
  EXPECT_EQ(files[0].optional, std::nullopt);
  EXPECT_EQ(files[1].url, "http://h/a2");
  EXPECT_EQ(files[1].size, 3u);
  EXPECT_EQ(files[3].url, "http://h/x3");
  ASSERT_TRUE(folded->remove);
  EXPECT_EQ(folded->remove->entries, (std::vector<std::string>{"resourcepacks", "shaderpacks", "/abs", "ResourcePacks"}));
}

// Reading by place refuses what the whole reader refuses, with the same text.
TEST(FoldedManifest, InvalidManifestsFailWithTheWholeReadersTexts) {
  const std::string f = R"({"version":"1","files":[{"path":"a","url":"u"},)";
  const std::string documents[] = {
      f + R"({"path":"b","url":"u","path":"c"}]})",
      f + R"({"path":"b"}]})",
      f + R"({"path":"b","url":"u","size":-1}]})",
      f + R"({"path":"b","url":"u","sha1":5}]})",
      f + R"(["b"]]})",
      f + R"({"path":"a","url":"u"}],"files":[]})",
      f + R"({"path":"a","url":"u"})",
      R"({"version":"1","files":null})",
      R"({"version":"1","files":{}})",
      R"({"version":"1","files":[],"remove":[1]})",
      R"({"version":"1","files":[],"remove":"a"})",
      R"({"version":"1","files":[],"remove":["a","a",]})",
      R"({"files":[]})",
      R"({"version":"1","files":[]} x)",
      R"(["1",[{"path":"a","url":"u"}],["a"],4])",
      R"(["1"])",
      "",
  };
  for (const auto& text : documents) {
    auto whole = records::from_text<records::ServerPackManifest>(text);
    auto folded = records::from_text<FoldedPackManifest>(text);
    ASSERT_FALSE(whole.ok()) << text;
    ASSERT_FALSE(folded.ok()) << text;
    EXPECT_EQ(folded.error(), whole.error()) << text;
  }
  // The array form reads alike too.
  auto array_form = records::from_text<FoldedPackManifest>(R"(["1",[{"path":"a","url":"u"},["a","v",null,null,null]],["b","b"]])");
  ASSERT_TRUE(array_form.ok()) << array_form.error();
  EXPECT_EQ(array_form->files.entries.size(), 1u);
  EXPECT_EQ(array_form->files.entries[0].url, "v");
  EXPECT_EQ(array_form->remove->entries, std::vector<std::string>{"b"});
}

class ManifestRepeats : public SyncTest {};

// `options.txt` 2,000 times, spelled two ways, round one or two addresses: the last entry is
// the one fetched, once, and the progress counts one file.
TEST_F(ManifestRepeats, APlaceListedOverAndOverIsDownloadedOnceFromItsLastEntry) {
  for (std::size_t addresses : {1u, 2u}) {
    SCOPED_TRACE(addresses);
    auto instance = bound_instance();
    std::vector<nlohmann::json> entries;
    for (std::size_t k = 0; k < addresses; ++k) {
      entries.push_back(serve_file("options.txt", "pack options " + std::to_string(k), "options" + std::to_string(k)));
    }
    const char* spellings[] = {"options.txt", "./options.txt"};
    nlohmann::json files = nlohmann::json::array();
    for (std::size_t i = 0; i < 2000; ++i) {
      nlohmann::json entry = entries[i % addresses];
      entry["path"] = spellings[i % 2];
      files.push_back(entry);
    }
    serve_manifest({{"version", "1.4.0"}, {"files", files}});
    server.clear_log();
    events.clear();

    auto synced = sync();
    ASSERT_TRUE(synced.ok()) << synced.error();
    EXPECT_EQ(server.count("/files/options0") + server.count("/files/options1"), 1u);
    const std::string last = "pack options " + std::to_string(1999 % addresses);
    EXPECT_EQ(read_file(game(instance) / "options.txt"), last);
    EXPECT_EQ(payloads(), (std::vector<nlohmann::json>{
                              progress_payload("server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"),
                              progress_payload("server-pack", 1, 1, "Mise à jour ./options.txt"),
                              progress_payload("done", 1, 1, "Survie est à jour")}));
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// Optional entries are dropped before places are folded: a place listed required and optional,
// in either order, is fetched once from its last required entry; one listed only optional is
// never fetched.
TEST_F(ManifestRepeats, AnOptionalEntryNeverTakesThePlaceOfARequiredOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> listed;  // served name, optional
    std::optional<std::string> fetched;                // the one name fetched, once
  };
  const Case cases[] = {
      {"required then optional", {{"required", false}, {"optional", true}}, "required"},
      {"optional then required", {{"optional", true}, {"required", false}}, "required"},
      {"required, optional, required", {{"required", false}, {"optional", true}, {"second", false}}, "second"},
      {"only optional", {{"optional", true}, {"optional", true}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    nlohmann::json files = nlohmann::json::array();
    for (const auto& [name, optional] : c.listed) {
      nlohmann::json entry = serve_file("options.txt", std::string("pack options ") + name, name);
      if (optional) entry["optional"] = true;
      files.push_back(entry);
    }
    serve_manifest({{"version", "1.4.0"}, {"files", files}});
    server.clear_log();

    auto synced = sync();
    ASSERT_TRUE(synced.ok()) << synced.error();
    for (const char* name : {"required", "optional", "second"}) {
      EXPECT_EQ(server.count(std::string("/files/") + name), c.fetched == name ? 1u : 0u) << name;
    }
    const fs::path options = game(instance) / "options.txt";
    if (c.fetched) {
      EXPECT_EQ(read_file(options), "pack options " + *c.fetched);
    } else {
      EXPECT_FALSE(fs::exists(options));
    }
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// The player's folder under `resourcepacks` that no removal gets through (0555, and immutable for
// root, who passes 0555), named 2,000 times by the remove list: one try, one event.
TEST_F(ManifestRepeats, ARemovalRepeatedOverAFolderThatCannotGoIsTriedOnce) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  const fs::path locked = dir / "resourcepacks" / "locked";
  for (int i = 0; i < 200; ++i) write_file(locked / ("pack" + std::to_string(i) + ".zip"), "mine " + std::to_string(i));
  const char* spellings[] = {"resourcepacks", "resourcepacks/", "./resourcepacks", "resourcepacks\\"};
  nlohmann::json remove = nlohmann::json::array();
  for (int i = 0; i < 2000; ++i) remove.push_back(spellings[i % 4]);
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}, {"remove", remove}});
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  {
    Immutable held;
    held.add(locked);
    auto synced = sync();
    ASSERT_TRUE(synced.ok()) << synced.error();
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(payloads(), (std::vector<nlohmann::json>{
                            progress_payload("server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"),
                            progress_payload("server-pack", 1, 1, "Suppression resourcepacks"),
                            progress_payload("done", 1, 1, "Survie est à jour")}));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(read_file(locked / ("pack" + std::to_string(i) + ".zip")), "mine " + std::to_string(i)) << i;
  }
}

}  // namespace
}  // namespace pellux::testing
