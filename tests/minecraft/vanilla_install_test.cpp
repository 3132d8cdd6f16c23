// The vanilla install against Mojang on a fixture server: real manifest, version files and asset
// index over synthetic bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "minecraft/vanilla_install.hpp"
#include "minecraft/version_profile.hpp"
#include "records/codec.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/mojang_fixture.hpp"
#include "support/raw_server.hpp"
#include "support/temp_data_home.hpp"
#include "util/fs/tree.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using pellux::testing::FixtureServer;
using pellux::testing::Reply;
using pellux::testing::MojangFixture;
using pellux::testing::read_file;

// Every regular file below `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
  // Collects paths relative to `root` so they compare directly with the sets built below. A
  // missing `root` sets `ec` in the constructor, so the loop never runs and the result is empty.
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Only regular files count, so folders left empty by an install never show up in a comparison.
    if (it->is_regular_file()) out.insert(fs::relative(it->path(), root).string());
  }
  return out;
}

// The library paths of a served version file (artifacts and natives), minus those containing a marker.
std::set<std::string> library_paths(const nlohmann::json& version, const std::vector<std::string>& excluded) {
  // Each library adds its artifact path and every classifier path. The set drops repeats, so a
  // path listed twice in the version file counts once.
  std::set<std::string> out;
  for (const auto& library : version["libraries"]) {
    const auto& d = library["downloads"];
    std::vector<std::string> paths;
    if (d.contains("artifact")) paths.push_back(d["artifact"]["path"]);
    if (d.contains("classifiers")) {
      for (const auto& c : d["classifiers"]) paths.push_back(c["path"]);
    }
    for (const auto& p : paths) {
      bool skip = false;
      // Markers match as substrings anywhere in the path. For example, "natives-windows" drops any
      // path containing it, whichever library lists it.
      for (const auto& marker : excluded) skip = skip || p.find(marker) != std::string::npos;
      // The "libraries/" prefix makes these paths match what `files_under(game())` reports.
      if (!skip) out.insert("libraries/" + p);
    }
  }
  return out;
}

// Each test gets a fresh temporary data home, a fixture HTTP server, a fixture that serves the
// version documents and bodies on that server, and a recorder of the job's events.
class VanillaInstall : public ::testing::Test {
 protected:
  // Every path the install writes is checked relative to this folder.
  fs::path game() const { return home_.launcher_dir() / "minecraft"; }

  // The job sends its events to the recorder under `kProgressEvent`.
  // `EveryEventGoesOutOnTheJobsName` builds its own job to use another name.
  jobs::Job job() { return jobs::Job(events_.sink(), kProgressEvent); }

  // The "manifest" event, then one "download" event per entry, 1..count of total.
  void expect_events(std::size_t count, std::size_t total, std::string_view name = kProgressEvent) {
    auto seen = events_.events();
    // The extra event is the manifest one. ASSERT returns from this helper only, so a wrong count
    // stops the indexing below from running past `seen`.
    ASSERT_EQ(seen.size(), count + 1);
    EXPECT_EQ(seen[0].name, name);
    EXPECT_EQ(seen[0].payload, nlohmann::json({{"stage", "manifest"}, {"current", 0}, {"total", 1},
                                               {"message", "Récupération du manifest Mojang…"}}));
    // Event i reports i of `total`, counting finished entries. With 1326 entries, the last message
    // ends in "1326/1326". With `count` below `total`, as after a failure, only the first `count`
    // events are checked.
    for (std::size_t i = 1; i <= count; ++i) {
      EXPECT_EQ(seen[i].name, name);
      EXPECT_EQ(seen[i].payload,
                nlohmann::json({{"stage", "download"},
                                {"current", i},
                                {"total", total},
                                {"message", "Téléchargement des fichiers… " + std::to_string(i) + "/" +
                                                std::to_string(total)}}))
          << i;
    }
  }

  // The files an install of `version` leaves: its version file and jar, its libraries minus those
  // with an excluded marker, the asset index and one object per distinct hash.
  std::set<std::string> expected_files(const nlohmann::json& version, const std::vector<std::string>& excluded) {
    const std::string id = version["id"];
    const std::string index_id = version["assetIndex"]["id"];
    std::set<std::string> out = library_paths(version, excluded);
    out.insert("versions/" + id + "/" + id + ".json");
    out.insert("versions/" + id + "/" + id + ".jar");
    out.insert("assets/indexes/" + index_id + ".json");
    // Object paths use the first two characters of the hash as a subfolder, so "ab12…" lands at
    // assets/objects/ab/ab12…. Names sharing a hash collapse into one path.
    for (const auto& [name, object] : mojang_.served_index(index_id)["objects"].items()) {
      const std::string hash = object["hash"];
      out.insert("assets/objects/" + hash.substr(0, 2) + "/" + hash);
    }
    return out;
  }

  // Every downloaded file holds the body served for it.
  void expect_served_bodies(const std::set<std::string>& files) {
    for (const auto& f : files) {
      // Only libraries and asset objects are compared here. The tests check the version file, jar
      // and index themselves.
      if (f.starts_with("libraries/")) {
        EXPECT_EQ(read_file(game() / f), mojang_.body("/" + f)) << f;
      }
      if (f.starts_with("assets/objects/")) {
        // `substr(15)` strips "assets/objects/", so the served path is /assets/<two chars>/<hash>.
        EXPECT_EQ(read_file(game() / f), mojang_.body("/assets/" + f.substr(15))) << f;
      }
    }
  }

  // The client, the libraries' distinct files and one object per distinct hash.
  std::size_t entries(const nlohmann::json& version, std::size_t libraries) {
    std::set<std::string> hashes;
    for (const auto& [name, object] : mojang_.served_index(version["assetIndex"]["id"])["objects"].items()) {
      hashes.insert(object["hash"].get<std::string>());
    }
    // Library count comes from the caller because the filtered count of library files differs per
    // version.
    return 1 + libraries + hashes.size();
  }

  // Declared before the server and fixture, so the data home outlives everything that writes into
  // it.
  pellux::testing::TempDataHome home_;
  FixtureServer server_;
  // Built from `server_`, which is declared above it and so is constructed first.
  MojangFixture mojang_{server_};
  testing::EventRecorder events_;
};

TEST_F(VanillaInstall, Real1122InstallsLinuxFilesAndReportsEachEntryInOrder) {
  // Serves the stored version file and asset index and returns the version document as served.
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.12.2.json", "mojang-assetindex-1.12.json");
  auto result = install_vanilla_files(job(), "1.12.2");
  ASSERT_TRUE(result.ok()) << result.error();
  // On success the install returns the version document itself.
  EXPECT_EQ(*result, served);

  // Markers for libraries this install does not leave on disk: non-Linux natives and the listed
  // libraries.
  auto expected = expected_files(served, {"natives-windows", "natives-osx", "2.9.2-nightly", "java-objc-bridge"});
  EXPECT_EQ(files_under(game()), expected);
  // The 3 are the version file, the jar and the asset index.
  EXPECT_EQ(expected.size(), 3u + 35 + 1290);  // 1305 objects share 1290 hashes
  // Linux natives of the platform library are kept, unlike the markers above.
  EXPECT_TRUE(expected.contains(
      "libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"));
  expect_served_bodies(expected);
  // The jar is compared against the client body, which `expect_served_bodies` does not cover.
  EXPECT_EQ(read_file(game() / "versions/1.12.2/1.12.2.jar"), mojang_.body("/client/1.12.2.jar"));
  // Written in the sorted two-space form, the index too.
  EXPECT_EQ(read_file(game() / "versions/1.12.2/1.12.2.json"), served.dump(2));
  EXPECT_EQ(read_file(game() / "assets/indexes/1.12.json"), mojang_.served_index("1.12").dump(2));

  // 1 client, 35 library files (text2speech's jar is listed twice), 1290 distinct objects.
  const std::size_t total = entries(served, 35);
  EXPECT_EQ(total, 1326u);
  // Every entry gets its own event, in order, with no gaps.
  expect_events(total, total);
  // A repeated destination is fetched once.
  EXPECT_EQ(server_.count("/libraries/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar"), 1u);
}

TEST_F(VanillaInstall, Real189KeepsOnlyLinuxNatives) {
  // Only a version file is given here; the asset index comes from the fixture's own choice.
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.8.9.json");
  auto result = install_vanilla_files(job(), "1.8.9");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, served);
  auto expected = expected_files(served, {"natives-windows", "natives-osx", "2.9.2-nightly"});
  // Three distinct asset objects for this version.
  EXPECT_EQ(expected.size(), 3u + 33 + 3);
  EXPECT_EQ(files_under(game()), expected);
  EXPECT_TRUE(expected.contains("libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar"));
  expect_served_bodies(expected);
  EXPECT_EQ(read_file(game() / "versions/1.8.9/1.8.9.json"), served.dump(2));
  // Same count for events and total: every entry of 1.8.9 is reported.
  expect_events(entries(served, 33), entries(served, 33));
}

TEST_F(VanillaInstall, Real1201SecondInstallMakesThreeRequests) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.20.1.json");
  // The first install fills the game folder so the second finds every file already present.
  ASSERT_TRUE(install_vanilla_files(job(), "1.20.1").ok());
  auto expected = expected_files(served, {"natives-windows", "natives-macos", "java-objc-bridge"});
  EXPECT_EQ(expected.size(), 3u + 52 + 3);
  EXPECT_EQ(files_under(game()), expected);
  expect_served_bodies(expected);
  const std::size_t total = entries(served, 52);

  // Clearing the log and events leaves only what the second install does.
  server_.clear_log();
  events_.clear();
  auto again = install_vanilla_files(job(), "1.20.1");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, served);
  std::vector<std::string> paths;
  for (const auto& r : server_.log()) paths.push_back(r.path);
  // Only the three documents go over the network: manifest, version file and index. Every library,
  // jar and object is found on disk and not requested again.
  EXPECT_EQ(paths, (std::vector<std::string>{"/mc/game/version_manifest_v2.json", "/versions/1.20.1.json",
                                             "/indexes/5.json"}));
  // Entries already on disk are still reported, one event each, with the full total.
  expect_events(total, total);
  EXPECT_EQ(files_under(game()), expected);
}

// What a killed install left goes at the next one once stale: only the names of our own writers.
TEST_F(VanillaInstall, StaleTemporariesOfAKilledInstallAreSwept) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.20.1.json");
  ASSERT_TRUE(install_vanilla_files(job(), "1.20.1").ok());
  const auto expected = expected_files(served, {"natives-windows", "natives-macos", "java-objc-bridge"});
  // Dereferences the match directly, so this relies on `expected` holding at least one path under
  // `folder`.
  auto first_under = [&](std::string_view folder) {
    return *std::find_if(expected.begin(), expected.end(),
                         [&](const std::string& f) { return f.starts_with(folder); });
  };
  const std::string library = first_under("libraries/");
  const std::string object = first_under("assets/objects/");
  // Builds a hidden sibling name. For example, libraries/x/y.jar with ".pellux-Ab12Cd" becomes
  // libraries/x/.y.jar.pellux-Ab12Cd, relative to the game folder.
  auto beside = [&](const std::string& file, const std::string& suffix) {
    const fs::path path = game() / file;
    return (path.parent_path() / ("." + path.filename().string() + suffix)).lexically_relative(game()).string();
  };
  // Stale names use a six-character suffix after ".pellux-" or a twelve-character one after
  // ".tmp-". Those forms are swept once old enough.
  const std::set<std::string> stale = {beside(library, ".pellux-Ab12Cd"), beside(object, ".pellux-x9Y8z7"),
                                       "versions/1.20.1/.1.20.1.json.tmp-0123456789ab",
                                       "assets/indexes/.5.json.tmp-abcdef012345"};
  // Each kept file misses the sweep for one reason: a five-character suffix, a foreign ".part"
  // suffix, or an age below the limit.
  const std::set<std::string> kept = {beside(library, ".pellux-Ab12C"),             // not the engine's form
                                      beside(object, ".part"),                       // not ours at all
                                      "versions/1.20.1/.1.20.1.jar.pellux-Fr35h1"};  // a live transfer
  for (const auto& f : stale) {
    testing::write_file(game() / f, "left by a killed install");
    // Aged one minute past the staleness limit so the margin does not depend on timing.
    testing::age_file(game() / f, util::kStaleTemporaryAge + std::chrono::seconds(60));
  }
  for (const auto& f : kept) testing::write_file(game() / f, "not to be touched");
  for (const auto& f : kept) {
    // The "Fr35h1" file keeps its fresh time, so it looks like a transfer still running.
    if (!f.ends_with("Fr35h1")) testing::age_file(game() / f, util::kStaleTemporaryAge + std::chrono::seconds(60));
  }

  // The second install sweeps the stale files while it checks the game folder.
  ASSERT_TRUE(install_vanilla_files(job(), "1.20.1").ok());
  std::set<std::string> left = expected;
  // What remains is the install's own files plus the three kept names; the four stale ones are
  // gone.
  left.insert(kept.begin(), kept.end());
  EXPECT_EQ(files_under(game()), left);
}

// A server that closes every connection after its response, without saying so: each reuse of a
// connection finds it dead and the transfer goes on over a new one, for every file of an install.
TEST_F(VanillaInstall, AServerThatClosesEveryConnectionServesAWholeInstall) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.12.2.json", "mojang-assetindex-1.12.json");
  // The closing front wraps `server_` for the whole install below.
  pellux::testing::ClosingFront front(server_);
  auto result = install_vanilla_files(job(), "1.12.2");
  ASSERT_TRUE(result.ok()) << result.error();
  auto expected = expected_files(served, {"natives-windows", "natives-osx", "2.9.2-nightly", "java-objc-bridge"});
  EXPECT_EQ(files_under(game()), expected);
  expect_served_bodies(expected);
  // Reconnecting changes neither the files nor the events: every entry is still reported once.
  expect_events(entries(served, 35), entries(served, 35));
}

TEST_F(VanillaInstall, EveryEventGoesOutOnTheJobsName) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.20.1.json");
  // Uses the servers' progress name instead of `kProgressEvent`.
  ASSERT_TRUE(install_vanilla_files(jobs::Job(events_.sink(), records::kServerProgressEvent), "1.20.1").ok());
  // Both the manifest event and each download event carry the job's name.
  expect_events(entries(served, 52), entries(served, 52), "servers:progress");
}

TEST_F(VanillaInstall, FailureAtTheThirdEntryKeepsTheFirstTwo) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.12.2.json", "mojang-assetindex-1.12.json");
  // Entries: the client, patchy, oshi-core, ...
  const std::string third = "/libraries/oshi-project/oshi-core/1.1/oshi-core-1.1.jar";
  // Only the third entry's path answers 404; everything else is served normally.
  server_.route("GET", third, Reply::status_only(404));
  auto result = install_vanilla_files(job(), "1.12.2");
  ASSERT_FALSE(result.ok());
  // The download error carries the status text and the full URL of the failed request.
  EXPECT_EQ(result.error(), "Téléchargement HTTP 404 Not Found — " + server_.url(third));
  // Two download events went out, and the total still counts every entry of the version.
  expect_events(2, entries(served, 35));
  EXPECT_TRUE(fs::exists(game() / "versions/1.12.2/1.12.2.jar"));
  EXPECT_TRUE(fs::exists(game() / "libraries/com/mojang/patchy/1.3.9/patchy-1.3.9.jar"));
  EXPECT_FALSE(fs::exists(game() / "libraries/oshi-project/oshi-core/1.1/oshi-core-1.1.jar"));
  // Whatever else finished, nothing half-written stays behind.
  auto expected = expected_files(served, {"natives-windows", "natives-osx", "2.9.2-nightly", "java-objc-bridge"});
  // Anything left must be an expected final file. Hidden temporaries from transfers cut short are
  // never in `expected`, so they would fail here.
  for (const auto& f : files_under(game())) EXPECT_TRUE(expected.contains(f)) << f;
}

// A path from the version file that would leave the game folder is refused before any transfer,
// one from the asset index before any object transfer (the jar and the libraries start while the
// index is read, and stop without a trace); nothing lands outside the game folder.
TEST_F(VanillaInstall, PathsFromTheDocumentsAreGuarded) {
  nlohmann::json base = mojang_.add_real_version("mojang-version-1.20.1.json");
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    std::string error;
  };
  // Replaces the artifact path of the second library.
  auto library_path = [](const char* path) {
    return [path](nlohmann::json& v) { v["libraries"][1]["downloads"]["artifact"]["path"] = path; };
  };
  // `add_index` registers a one-entry index and returns its URL. The text then served at
  // /indexes/guard.json also holds entry "b" with the bad hash, so only the index text carries it.
  auto index_with_hash = [this](const char* hash) {
    return [this, hash](nlohmann::json& v) {
      nlohmann::json index = {{"objects", {{"a", {{"hash", "0000000000000000000000000000000000000000"}}}}}};
      std::string url = mojang_.add_index(index, "guard");
      index["objects"]["b"]["hash"] = hash;
      mojang_.add_body("/indexes/guard.json", index.dump());
      // Points the version at the guard index with an explicit id.
      v["assetIndex"] = {{"id", "guard"}, {"url", url}};
    };
  };
  // "C:" forms give the absolute-path message; every other case gives the dangerous-path one.
  // Empty and dot-only names are refused like climbing ones.
  const Case cases[] = {
      {"id climbing", [](nlohmann::json& v) { v["id"] = "../../escape"; }, "Chemin dangereux interdit: ../../escape"},
      {"id with a folder", [](nlohmann::json& v) { v["id"] = "a/b"; }, "Chemin dangereux interdit: a/b"},
      {"id with a backslash", [](nlohmann::json& v) { v["id"] = "a\\b"; }, "Chemin dangereux interdit: a\\b"},
      {"id rooted", [](nlohmann::json& v) { v["id"] = "/tmp/escape"; }, "Chemin dangereux interdit: /tmp/escape"},
      {"id with a drive", [](nlohmann::json& v) { v["id"] = "C:\\escape"; }, "Chemin absolu interdit: C:\\escape"},
      {"id empty", [](nlohmann::json& v) { v["id"] = ""; }, "Chemin dangereux interdit: "},
      {"id dot", [](nlohmann::json& v) { v["id"] = "."; }, "Chemin dangereux interdit: ."},
      {"id parent", [](nlohmann::json& v) { v["id"] = ".."; }, "Chemin dangereux interdit: .."},
      {"library climbing", library_path("../../../escape.jar"), "Chemin dangereux interdit: ../../../escape.jar"},
      {"library rooted", library_path("/tmp/escape.jar"), "Chemin dangereux interdit: /tmp/escape.jar"},
      {"library with a drive", library_path("C:/escape.jar"), "Chemin absolu interdit: C:/escape.jar"},
      {"library empty", library_path(""), "Chemin dangereux interdit: "},
      {"library only dots", library_path("./."), "Chemin dangereux interdit: ./."},
      {"index id climbing",
       [](nlohmann::json& v) { v["assetIndex"]["id"] = "../../../escape"; },
       "Chemin dangereux interdit: ../../../escape"},
      {"hash climbing", index_with_hash("../../../../../escape"), "Chemin dangereux interdit: ../../../../../escape"},
      {"hash upper case", index_with_hash("ABCDEF0123456789ABCDEF0123456789ABCDEF01"),
       "Chemin dangereux interdit: ABCDEF0123456789ABCDEF0123456789ABCDEF01"},
      {"hash short", index_with_hash("ab"), "Chemin dangereux interdit: ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Wipes the whole data home, not just the game folder, so a file escaping it from an earlier
    // case cannot linger.
    fs::remove_all(home_.root(), ec);
    fs::create_directories(home_.data_home());
    nlohmann::json version = base;
    c.change(version);
    // Replaces the served 1.20.1 document with the altered copy.
    mojang_.serve_version("1.20.1", version);
    server_.clear_log();
    auto result = install_vanilla_files(job(), "1.20.1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Every guarded path is reported as invalid input, whichever document held it.
    EXPECT_EQ(result.kind(), ErrorKind::Invalid);
    // Hash cases are found only once the index is read, after the jar and library transfers may
    // have started. For them only asset transfers are ruled out.
    const bool from_index = std::string_view(c.what).starts_with("hash");
    for (const auto& r : server_.log()) {
      EXPECT_FALSE(r.path.starts_with("/assets/")) << r.path;
      if (!from_index) {
        EXPECT_FALSE(r.path.starts_with("/libraries/") || r.path.starts_with("/client/")) << r.path;
      }
    }
    for (const auto& f : files_under(home_.root())) {
      // Paths are relative to the home root, so every file must normalize to a place under the
      // game folder. No hidden temporary may remain.
      EXPECT_TRUE(fs::path(f).lexically_normal().string().starts_with("data/PelluxLauncher/minecraft/")) << f;
      EXPECT_FALSE(fs::path(f).filename().string().starts_with(".")) << f;
    }
  }
}

// The jar and the libraries do not wait for the asset index: their requests leave while the
// index's reply is held back.
TEST_F(VanillaInstall, TheJarAndLibrariesStartWhileTheIndexIsFetched) {
  nlohmann::json served = mojang_.add_real_version("mojang-version-1.20.1.json");
  // The gate holds the index reply until opened and counts the requests that reach it.
  auto gate = std::make_shared<testing::Gate>();
  const std::string index_path = "/indexes/5.json";
  const std::string index_body = mojang_.body(index_path);
  // Serves the same index text, but only once the gate opens.
  server_.route("GET", index_path, Reply::json_text(index_body).with_gate(gate));
  // Runs the install on another thread so this one can watch the log while the index waits.
  auto done = std::async(std::launch::async, [&] { return install_vanilla_files(job(), "1.20.1"); });
  // Waits until the index request has reached the gate.
  ASSERT_TRUE(gate->wait_arrivals(1));
  bool jar_first = false;
  // Polls for up to 1000 × 5 ms for the jar request while the index is still held.
  for (int i = 0; i < 1000 && !jar_first; ++i) {
    jar_first = server_.count("/client/1.20.1.jar") == 1;
    if (!jar_first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A snapshot taken before opening: no asset object may have been requested without the index.
  const auto early = server_.log();
  const bool objects_waited =
      std::none_of(early.begin(), early.end(), [](const auto& r) { return r.path.starts_with("/assets/"); });
  // Opening the gate lets the index reply go out and the install finish.
  gate->open();
  auto result = done.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(jar_first);
  EXPECT_TRUE(objects_waited);
  const std::size_t total = entries(served, 52);
  expect_events(total, total);
  EXPECT_EQ(files_under(game()), expected_files(served, {"natives-windows", "natives-macos", "java-objc-bridge"}));
}

TEST_F(VanillaInstall, DocumentShapesAndFailures) {
  // Small versions served as they are; `files` lists what the install leaves in the game folder.
  struct Case {
    const char* what;
    nlohmann::json version;
    std::string error;  // empty: success
    std::set<std::string> files;
    std::size_t download_events = 0;
  };
  // A tiny client body "jar" with its SHA-1, used as the download of several cases.
  const std::string client = server_.url("/client/tiny.jar");
  mojang_.add_body("/client/tiny.jar", "jar");
  const std::string jar_sha1 = MojangFixture::sha1("jar");
  // Entry x has a string hash and entry y a number; only x yields an object.
  const std::string index_url = mojang_.add_index({{"objects", {{"x", {{"hash", "b"}}}, {"y", {{"hash", 5}}}}}}, "t");
  // Uses the hash as the fixture serves it, since the object path is built from that.
  const std::string x_hash = mojang_.served_index("t")["objects"]["x"]["hash"];
  const std::string x_file = "assets/objects/" + x_hash.substr(0, 2) + "/" + x_hash;
  const Case cases[] = {
      {"no downloads at all", {{"id", "tiny"}}, "", {"versions/tiny/tiny.json"}, 0},
      {"no id", {{"downloads", {{"client", {{"url", client}}}}}}, "Manifest Minecraft sans id", {}, 0},
      {"id of another kind", {{"id", 5}}, "Manifest Minecraft sans id", {}, 0},
      {"client without a digest is kept as served",
       {{"id", "tiny"}, {"downloads", {{"client", {{"url", client}}}}}},
       "",
       {"versions/tiny/tiny.json", "versions/tiny/tiny.jar"},
       1},
      {"client with a wrong digest",
       {{"id", "tiny"}, {"downloads", {{"client", {{"url", client}, {"sha1", std::string(40, '0')}}}}}},
       "SHA1 invalide: " + (game() / "versions/tiny/tiny.jar").string(),
       {"versions/tiny/tiny.json"},
       0},
      {"library without a url or path adds nothing",
       {{"id", "tiny"},
        {"libraries",
         {{{"downloads", {{"artifact", {{"path", "a/b.jar"}}}}}}, {{"downloads", {{"artifact", {{"url", client}}}}}}}}},
       "",
       {"versions/tiny/tiny.json"},
       0},
      {"natives only, with ${arch}",
       {{"id", "tiny"},
        {"libraries",
         {{{"natives", {{"linux", "natives-${arch}"}}},
           {"downloads",
            {{"classifiers", {{"natives-64", {{"url", client}, {"path", "n/n.jar"}, {"sha1", jar_sha1}}}}}}}}}}},
       "",
       {"versions/tiny/tiny.json", "libraries/n/n.jar"},
       1},
      {"asset index without an id is the legacy index; a hash of another kind is skipped",
       {{"id", "tiny"}, {"assetIndex", {{"url", index_url}}}},
       "",
       {"versions/tiny/tiny.json", "assets/indexes/legacy.json", x_file},
       1},
      {"asset index without a url is not fetched",
       {{"id", "tiny"}, {"assetIndex", {{"id", "t"}}}},
       "",
       {"versions/tiny/tiny.json"},
       0},
      {"asset index missing",
       {{"id", "tiny"}, {"assetIndex", {{"id", "t"}, {"url", server_.url("/indexes/none.json")}}}},
       "HTTP 404 Not Found — " + server_.url("/indexes/none.json"),
       {"versions/tiny/tiny.json"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Only the game folder is cleared; the served documents are replaced per case below.
    fs::remove_all(game(), ec);
    events_.clear();
    mojang_.serve_version("tiny", c.version);
    auto result = install_vanilla_files(job(), "tiny");
    // An empty string on success compares directly with the case's expected error.
    EXPECT_EQ(result.ok() ? "" : result.error(), c.error);
    if (result.ok()) {
      EXPECT_EQ(*result, c.version);
    }
    EXPECT_EQ(files_under(game()), c.files);
    // With zero download events the total is never compared, so the max only keeps it at least 1.
    expect_events(c.download_events, std::max<std::size_t>(c.download_events, 1));
  }
}

// A library whose version file gives a size but no digest stops a longer body there and is
// refused, nothing of it kept.
TEST_F(VanillaInstall, ALibraryWithOnlyASizeStopsPastIt) {
  // A 256 MiB chunked body. `sent` counts the bytes the server has actually written.
  Reply huge = Reply::huge(256ull * 1024 * 1024).as_chunked();
  auto sent = huge.sent;
  server_.route("GET", "/libraries/big.jar", huge);
  mojang_.serve_version(
      "tiny", {{"id", "tiny"},
               {"libraries",
                {{{"downloads", {{"artifact", {{"path", "big/big.jar"}, {"url", server_.url("/libraries/big.jar")}, {"size", 322}}}}}}}}});
  auto result = install_vanilla_files(job(), "tiny");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "SHA1 invalide: " + (game() / "libraries/big/big.jar").string());
  // The transfer stops far short of the body, below a quarter of it.
  EXPECT_LT(sent->load(), 64ull * 1024 * 1024);
  // The refused library leaves no file.
  EXPECT_FALSE(fs::exists(game() / "libraries/big/big.jar"));
}

// A version file nested deeper than the records' reader takes is refused as a body that does not
// decode, before anything is written, even deep in a member nobody reads; one at the limit installs
// and is read back as a launch reads it.
TEST_F(VanillaInstall, NestingBeyondTheReadersLimitIsRefusedUnwritten) {
  // Nests `arrays` empty arrays in a member nobody reads. For example, nested(2) is
  // {"id":"deep","unread":[[]]}.
  auto nested = [](std::size_t arrays) {
    return R"({"id":"deep","unread":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // Registers the version in the manifest; the body is replaced below.
  mojang_.serve_version("deep", {{"id", "deep"}});
  // Counts from far over the limit down to one past it. 127 arrays plus the outer object make 128
  // levels.
  for (std::size_t arrays : {200'000u, 20'000u, 150u, 127u}) {
    SCOPED_TRACE(arrays);
    mojang_.add_body("/versions/deep.json", nested(arrays));
    auto result = install_vanilla_files(job(), "deep");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "error decoding response body");
    // Not even the version's folder is created on a body that fails to decode.
    EXPECT_FALSE(fs::exists(game() / "versions" / "deep"));
  }
  // 126 arrays in the object: 127 levels, the most the reader takes.
  mojang_.add_body("/versions/deep.json", nested(126));
  auto result = install_vanilla_files(job(), "deep");
  ASSERT_TRUE(result.ok()) << result.error();
  // Read back the way a launch reads it.
  auto stored = read_version_json("deep");
  ASSERT_TRUE(stored.ok()) << stored.error();
  // The stored file compacts back to exactly the served text.
  EXPECT_EQ(records::to_compact(*stored), nested(126));
}

TEST_F(VanillaInstall, AssetObjectsFollowTheOrderOfTheirNames) {
  // Names b, c, a, each with its own hash.
  nlohmann::json index = {{"objects", {{"b", {{"hash", "2"}}}, {"c", {{"hash", "3"}}}, {"a", {{"hash", "1"}}}}}};
  std::string url = mojang_.add_index(index, "order");
  // Served with its names out of order.
  const auto& served = mojang_.served_index("order")["objects"];
  // Built by hand so the raw text lists the names as b, c, a.
  const std::string text = R"({"objects":{"b":)" + served["b"].dump() + R"(,"c":)" + served["c"].dump() + R"(,"a":)" +
                           served["a"].dump() + "}}";
  mojang_.add_body("/indexes/order.json", text);
  // The served hashes in the order of their names a, b, c.
  const std::vector<std::string> by_name{served["a"]["hash"], served["b"]["hash"], served["c"]["hash"]};

  // The objects are listed in the order of their names, whatever the text's order. The engine
  // checks entries beside each other, so with one transfer at a time the requests may still come
  // in the order their checks end.
  auto read = records::parse_tree(text);
  ASSERT_TRUE(read.ok());
  std::vector<std::string> listed;
  // The callback may be called with several batches; together they must list the objects by name.
  ASSERT_TRUE(detail::for_asset_objects(*read, game() / "assets", 2, [&](std::vector<net::Download> batch) {
                for (const net::Download& d : batch) listed.push_back(d.destination.filename().string());
              }).ok());
  EXPECT_EQ(listed, by_name);

  mojang_.serve_version("tiny", {{"id", "tiny"}, {"assetIndex", {{"id", "order"}, {"url", url}}}});
  // One transfer at a time isolates the engine's checking order from concurrency.
  ASSERT_TRUE(install_vanilla_files(job(), "tiny", {.max_in_flight = 1}).ok());
  std::vector<std::string> requested;
  for (const auto& r : server_.log()) {
    if (r.path.starts_with("/assets/")) requested.push_back(r.path.substr(r.path.rfind('/') + 1));
  }
  // Requests may come in the order checks end, so they are compared sorted: each object requested
  // once.
  std::sort(requested.begin(), requested.end());
  std::vector<std::string> each_once = by_name;
  std::sort(each_once.begin(), each_once.end());
  EXPECT_EQ(requested, each_once);
}

// A version file that lists one library many times with two bodies, and an asset index whose
// names share one hash, cost one request and one entry each: the library's last entry, the
// hash's first name.
TEST_F(VanillaInstall, RepeatsInTheDocumentsCostOneRequestEach) {
  // Two different bodies for one library destination.
  const std::string a = "library a", b = "library b";
  server_.route("GET", "/lib/a.jar", Reply::bytes(a));
  server_.route("GET", "/lib/b.jar", Reply::bytes(b));
  nlohmann::json libraries = nlohmann::json::array();
  for (std::size_t i = 0; i < 200; ++i) {
    // Odd entries point at b, so the last entry (i = 199) is b.
    const bool last_body = i % 2 == 1;
    libraries.push_back({{"downloads",
                          {{"artifact",
                            {{"path", i % 3 == 0 ? "r/r.jar" : "./r//r.jar"},
                             {"url", server_.url(last_body ? "/lib/b.jar" : "/lib/a.jar")},
                             {"sha1", MojangFixture::sha1(last_body ? b : a)}}}}}});
  }
  nlohmann::json objects = nlohmann::json::object();
  // 300 names, one hash: a single object.
  for (std::size_t i = 0; i < 300; ++i) objects["sound/" + std::to_string(i) + ".ogg"] = {{"hash", "same"}};
  std::string index_url = mojang_.add_index({{"objects", objects}}, "same");
  mojang_.serve_version("rep", {{"id", "rep"},
                                {"libraries", libraries},
                                {"assetIndex", {{"id", "same"}, {"url", index_url}}}});
  auto result = install_vanilla_files(job(), "rep");
  ASSERT_TRUE(result.ok()) << result.error();
  // The earlier entries lose to the last one, so a is never requested.
  EXPECT_EQ(server_.count("/lib/a.jar"), 0u);
  EXPECT_EQ(server_.count("/lib/b.jar"), 1u);
  EXPECT_EQ(read_file(game() / "libraries/r/r.jar"), b);
  std::size_t objects_fetched = 0;
  for (const auto& r : server_.log()) objects_fetched += r.path.starts_with("/assets/") ? 1 : 0;
  EXPECT_EQ(objects_fetched, 1u);
  // One library entry and one object entry; no client is listed.
  expect_events(2, 2);
}

TEST_F(VanillaInstall, ManifestFailuresAndUnknownVersions) {
  // A version listed but not a release is treated as unknown.
  auto unknown = install_vanilla_files(job(), "26.3-snapshot-9");  // listed, but not a release
  EXPECT_EQ(unknown.error(), "Version Minecraft inconnue: 26.3-snapshot-9");
  EXPECT_EQ(unknown.kind(), ErrorKind::NotFound);
  // 1.20.1 is in the manifest here, but no version file is served for it.
  EXPECT_EQ(install_vanilla_files(job(), "1.20.1").error(),
            "HTTP 404 Not Found — " + server_.url("/versions/1.20.1.json"));  // in the manifest, not served
  // Neither failure creates the game folder.
  EXPECT_FALSE(fs::exists(game()));

  // The manifest itself now fails with 503.
  server_.route("GET", "/mc/game/version_manifest_v2.json", Reply::status_only(503));
  events_.clear();
  auto down = install_vanilla_files(job(), "1.20.1");
  EXPECT_EQ(down.error(), "HTTP 503 Service Unavailable — " + server_.url("/mc/game/version_manifest_v2.json"));
  expect_events(0, 1);  // the manifest event went out first
}

}  // namespace
}  // namespace pellux::minecraft
