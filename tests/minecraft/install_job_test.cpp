// The install job against fixture servers: Mojang's real documents over synthetic bodies, the real
// Fabric profile, and for Forge and NeoForge a stand-in installer (one class compiled with javac)
// run on the machine's Java 17 or on the kit's downloaded runtime.
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loader_instance.hpp"
#include "minecraft/events.hpp"
#include "minecraft/install_job.hpp"
#include "minecraft/loader_version_id.hpp"
#include "minecraft/version_profile.hpp"
#include "records/codec.hpp"
#include "storage/settings_store.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/java_fixture.hpp"
#include "support/mojang_fixture.hpp"
#include "support/temp_data_home.hpp"
#include "support/zip_fixture.hpp"
#include "util/hash.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using pellux::testing::FixtureServer;
using pellux::testing::loader_instance;
using pellux::testing::progress_payload;
using pellux::testing::read_file;
using pellux::testing::Reply;
using records::LoaderType;


// Hex SHA-1 of the bytes; the tests use it to publish digests that match, or on purpose do not
// match, the bodies the server returns.
std::string sha1(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }

// Paths as the job requests them under server_/forge and server_/neoforge, where forge_ and
// neoforge_ point those services; the published digest lives at the same path plus .sha1.
constexpr const char* kForgeJarPath = "/forge/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar";
constexpr const char* kNeoforgeJarPath =
    "/neoforge/releases/net/neoforged/neoforge/21.1.248/neoforge-21.1.248-installer.jar";

// Members are built in declaration order: server_ exists before mojang_ and the ScopedServiceUrl
// members that take it, and events_ exists before any job made by install().
class InstallJob : public ::testing::Test {
 protected:
  InstallJob() {
    // Any library under /maven/ answers with "jar " and its request path, the same text maven_body
    // builds, so digests computed from maven_body match what is served.
    server_.route("GET", "/maven/*", [](const testing::LoggedRequest& r) { return Reply::bytes("jar " + r.path); });
    // These default lists name 1.20.1-47.2.0 and 21.1.248; the Forge tests here ask for 47.4.10 by
    // version, and the stop test routes a list that names 47.4.10.
    server_.route("GET", "/forge/net/minecraftforge/forge/maven-metadata.xml",
                  Reply::bytes("<metadata><versioning><versions><version>1.20.1-47.2.0</version>"
                               "</versions></versioning></metadata>"));
    server_.route("GET", "/neoforge/releases/net/neoforged/neoforge/maven-metadata.xml",
                  Reply::bytes("<metadata><versions><version>21.1.248</version></versions></metadata>"));
  }

  fs::path data() const { return home_.launcher_dir(); }
  fs::path game() const { return data() / "minecraft"; }

  // A job with no stop token, reporting on kProgressEvent into events_.
  jobs::Job install() { return jobs::Job(events_.sink(), kProgressEvent); }
  // The events after the vanilla step's (and, with `from_stage`, from the first of that stage).
  std::vector<nlohmann::json> events_from(std::string_view stage) {
    // Once a payload of the given stage is seen, it and every later payload are kept whatever
    // their stage; if the stage never appears, the result is empty.
    std::vector<nlohmann::json> out;
    bool on = false;
    for (const auto& p : events_.payloads()) {
      on = on || p["stage"] == stage;
      if (on) out.push_back(p);
    }
    return out;
  }
  std::size_t requests_under(std::string_view prefix) const {
    std::size_t n = 0;
    // Adding the bool counts each logged request whose path starts with prefix, since the server
    // started or its log was last cleared.
    for (const auto& r : server_.log()) n += r.path.starts_with(prefix);
    return n;
  }

  // Game 1.21.1: the real 1.21.4 file under that id.
  void serve_game_1_21_1() {
    auto version = mojang_.add_real_version("mojang-version-1.21.4.json");
    // The copy is renamed so the served version is 1.21.1, the game version the Fabric profile and
    // the NeoForge test ask for.
    version["id"] = "1.21.1";
    mojang_.serve_version("1.21.1", version);
  }

  // The stand-in installer packed with a version file to install.
  std::string installer_jar(const std::string& version_fixture) {
    const fs::path jar = home_.root() / ("built-" + version_fixture + ".jar");
    testing::make_zip(jar, {{"StandInInstaller.class", read_file(PELLUX_STAND_IN_CLASS)},
                            {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: StandInInstaller\n\n"},
                            {"version.json", testing::real_fixture_text(version_fixture)}});
    // The zip is written to disk under the temp root and read back as the bytes to serve.
    return read_file(jar);
  }

  void use_java(const std::string& path) {
    // Written through the settings store, so the job finds javaPath set to path.
    auto settings = storage::load_settings();
    ASSERT_TRUE(settings.ok()) << settings.error();
    settings->javaPath = path;
    ASSERT_TRUE(storage::save_settings_body(*settings).ok());
  }

  void serve_forge(const std::string& jar, std::optional<std::string> digest) {
    server_.route("GET", kForgeJarPath, Reply::bytes(jar));
    // The digest body is the hex digest, two spaces and a file name, as sha1sum prints it; with no
    // digest, no .sha1 route exists at all.
    if (digest) server_.route("GET", std::string(kForgeJarPath) + ".sha1", Reply::text(*digest + "  installer.jar\n"));
  }

  std::string stand_in_log() const { return read_file(game() / "stand-in.log"); }
  std::string stand_in_run() const {
    return "jar " + (data() / "cache/installers/forge-1.20.1-47.4.10-installer.jar").string() +
           "\nargs --installClient " + game().string() + "\ncwd " + game().string() + "\n";
  }

  testing::TempDataHome home_;
  FixtureServer server_;
  testing::MojangFixture mojang_{server_};
  // Each redirects one service to a path on the fixture server for the fixture's lifetime.
  testing::ScopedServiceUrl fabric_{net::Service::FabricMeta, server_.url("/fabric")};
  testing::ScopedServiceUrl quilt_{net::Service::QuiltMeta, server_.url("/quilt")};
  testing::ScopedServiceUrl forge_{net::Service::ForgeMaven, server_.url("/forge")};
  testing::ScopedServiceUrl neoforge_{net::Service::NeoforgeMaven, server_.url("/neoforge")};
  testing::EventRecorder events_;
};

TEST_F(InstallJob, VanillaEndsWithDoneAndAsksNoLoader) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  // The loader version 0.16.9 is given but unused: a vanilla instance must make no Fabric request.
  ASSERT_TRUE(install_version_and_loader(install(), loader_instance(LoaderType::Vanilla, "1.20.1", "0.16.9")).ok());
  auto all = events_from("manifest");
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front()["stage"], "manifest");
  EXPECT_EQ(all.back(), progress_payload("done", 1, 1, "Instance prête."));
  for (const auto& e : all) EXPECT_NE(e["stage"], "loader");
  EXPECT_EQ(requests_under("/fabric"), 0u);
  EXPECT_TRUE(fs::exists(game() / "versions/1.20.1/1.20.1.json"));
}

// The body the kit's repository serves for a library path.
std::string maven_body(const std::string& path) { return "jar /maven/" + path; }

// The real Fabric profile with its repositories at the server, as received by the job: each
// library's digest and size are those of the body served for it.
nlohmann::json fabric_profile(const FixtureServer& server) {
  auto profile = testing::real_fixture("fabric-profile-fabric-loader-0.16.9-1.21.1.json");
  // Every library is pointed at /maven/ on the server, and its sha1 and size are set from
  // maven_body of its path, so the job's checks pass on the served bodies.
  for (auto& library : profile["libraries"]) {
    library["url"] = server.url("/maven/");
    const std::string body = maven_body(maven_coordinate_to_path(library["name"].get<std::string>()).value());
    library["sha1"] = sha1(body);
    library["size"] = body.size();
  }
  return profile;
}

TEST_F(InstallJob, FabricWritesTheProfileAndItsLibraries) {
  serve_game_1_21_1();
  const auto profile = fabric_profile(server_);
  // An empty loader list is enough: the version is given, so the list need not name it.
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1", Reply::json(nlohmann::json::array()));
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1/0.16.9/profile/json", Reply::json(profile));
  ASSERT_TRUE(install_version_and_loader(install(), loader_instance(LoaderType::Fabric, "1.21.1", "0.16.9")).ok());

  const std::string id = profile["id"];
  EXPECT_EQ(id, "fabric-loader-0.16.9-1.21.1");
  // The profile is written as received, so parsing the file gives back the same tree.
  EXPECT_EQ(records::parse_tree(read_file(game() / "versions" / id / (id + ".json"))).value(), profile);
  const std::size_t n = profile["libraries"].size();
  std::vector<nlohmann::json> expected;
  // One loader event per library, numbered 1 to n with the text showing i/n, then done; each
  // library lands at its Maven path with the served body.
  for (std::size_t i = 1; i <= n; ++i) {
    expected.push_back(progress_payload("loader", i, n, "Bibliothèques du loader… " + std::to_string(i) + "/" + std::to_string(n)));
    const std::string name = profile["libraries"][i - 1]["name"];
    auto path = maven_coordinate_to_path(name).value();
    EXPECT_EQ(read_file(game() / "libraries" / path), "jar /maven/" + path) << name;
  }
  expected.push_back(progress_payload("done", 1, 1, "Instance prête."));
  EXPECT_EQ(events_from("loader"), expected);
  // loader_version_id maps the same instance to the id of the version just written.
  auto id_found = loader_version_id(loader_instance(LoaderType::Fabric, "1.21.1", "0.16.9"));
  ASSERT_TRUE(id_found.ok());
  EXPECT_EQ(*id_found, id);
}

TEST_F(InstallJob, FabricLibrariesSkipByRulesAndJoinRepositoryAddressesWithOneSlash) {
  serve_game_1_21_1();
  auto profile = fabric_profile(server_);
  auto& libraries = profile["libraries"];
  // Allowed only on Windows, so on the test host this library is skipped; the events keep its
  // place, so the next one is 3 of n, not 2.
  libraries[1]["rules"] = {{{"action", "allow"}, {"os", {{"name", "windows"}}}}};
  // A doubled slash and a missing slash must both resolve to /maven/<path>, the only route that
  // serves these bodies.
  libraries[2]["url"] = server_.url("/maven//");
  libraries[3]["url"] = server_.url("/maven");
  // A library with no url still gets the last event, n of n, but no file is written under
  // org/example.
  libraries.push_back({{"name", "org.example:no-url:1.0"}});
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1", Reply::json(nlohmann::json::array()));
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1/0.16.9/profile/json", Reply::json(profile));
  ASSERT_TRUE(install_version_and_loader(install(), loader_instance(LoaderType::Fabric, "1.21.1", "0.16.9")).ok());

  const std::size_t n = libraries.size();
  std::vector<std::uint64_t> positions;
  for (const auto& e : events_from("loader")) {
    if (e["stage"] == "loader") positions.push_back(e["current"]);
  }
  // Only the rule-skipped library has no event.
  ASSERT_EQ(positions.size(), n - 1);
  EXPECT_EQ(positions[0], 1u);
  EXPECT_EQ(positions[1], 3u);  // the second library does not apply here
  EXPECT_EQ(positions.back(), n);
  EXPECT_FALSE(fs::exists(game() / "libraries" / maven_coordinate_to_path(libraries[1]["name"].get<std::string>()).value()));
  for (int i : {2, 3}) {
    auto path = maven_coordinate_to_path(libraries[i]["name"].get<std::string>()).value();
    EXPECT_EQ(read_file(game() / "libraries" / path), "jar /maven/" + path);
  }
  EXPECT_FALSE(fs::exists(game() / "libraries/org/example"));
}

// A profile that lists one library many times from two repositories with two bodies costs one
// request and one event: its last entry's.
TEST_F(InstallJob, ALibraryListedManyTimesIsFetchedOnceFromItsLastEntry) {
  serve_game_1_21_1();
  auto profile = fabric_profile(server_);
  auto& libraries = profile["libraries"];
  // Library 0 as the profile lists it, fetched from /maven/ with its digest; other is the same
  // name from /other/ with a different body and digest.
  const nlohmann::json kept = libraries[0];
  const std::string path = maven_coordinate_to_path(kept["name"].get<std::string>()).value();
  const std::string other_body = "another " + path;
  server_.route("GET", "/other/" + path, Reply::bytes(other_body));
  nlohmann::json other = kept;
  other["url"] = server_.url("/other/");
  other["sha1"] = sha1(other_body);
  other["size"] = other_body.size();
  // Copies alternate other and kept; i = 99 is odd, so the last entry is kept, and only /maven/ is
  // ever asked.
  for (int i = 0; i < 100; ++i) libraries.push_back(i % 2 == 0 ? other : kept);
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1", Reply::json(nlohmann::json::array()));
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1/0.16.9/profile/json", Reply::json(profile));
  ASSERT_TRUE(install_version_and_loader(install(), loader_instance(LoaderType::Fabric, "1.21.1", "0.16.9")).ok());
  EXPECT_EQ(server_.count("/maven/" + path), 1u);
  EXPECT_EQ(server_.count("/other/" + path), 0u);
  EXPECT_EQ(read_file(game() / "libraries" / path), maven_body(path));
  std::size_t events = 0;
  for (const auto& e : events_from("loader")) events += e["stage"] == "loader" ? 1 : 0;
  // The hundred copies add no events: the library counts once among the original entries.
  EXPECT_EQ(events, libraries.size() - 100);
}

// A body cut short without a Content-Length is refused when the profile gives the digest, and a
// library cut short in place is fetched again; a library without a digest is kept as it is.
TEST_F(InstallJob, FabricLibrariesWithADigestAreCheckedOnArrivalAndInPlace) {
  serve_game_1_21_1();
  auto profile = fabric_profile(server_);
  auto& libraries = profile["libraries"];
  // Library 1 loses its digest and size, so nothing can check its body.
  libraries[1].erase("sha1");
  libraries[1].erase("size");
  const std::string checked = maven_coordinate_to_path(libraries[0]["name"].get<std::string>()).value();
  const std::string unchecked = maven_coordinate_to_path(libraries[1]["name"].get<std::string>()).value();
  const std::string body = maven_body(checked);
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1", Reply::json(nlohmann::json::array()));
  server_.route("GET", "/fabric/v2/versions/loader/1.21.1/0.16.9/profile/json", Reply::json(profile));
  // Half the body, chunked, so no Content-Length reveals the cut; only the profile's digest can
  // catch it.
  server_.route("GET", "/maven/" + checked, Reply::bytes(body.substr(0, body.size() / 2)).as_chunked());
  const auto fabric = loader_instance(LoaderType::Fabric, "1.21.1", "0.16.9");

  Status cut = install_version_and_loader(install(), fabric);
  ASSERT_FALSE(cut.ok());
  // The error names the destination, and the rejected body is not left there.
  EXPECT_EQ(cut.error(), "SHA1 invalide: " + (game() / "libraries" / checked).string());
  EXPECT_FALSE(fs::exists(game() / "libraries" / checked));

  server_.route("GET", "/maven/" + checked, Reply::bytes(body));
  ASSERT_TRUE(install_version_and_loader(install(), fabric).ok());
  EXPECT_EQ(read_file(game() / "libraries" / checked), body);

  // Now the checked library is cut to 5 bytes in place and the unchecked one holds other text; the
  // third run fetches the first once and never asks for the second.
  testing::write_file(game() / "libraries" / checked, body.substr(0, 5));
  testing::write_file(game() / "libraries" / unchecked, "kept as it is");
  // Clearing the log makes the counts below cover only the third run.
  server_.clear_log();
  Status again = install_version_and_loader(install(), fabric);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(read_file(game() / "libraries" / checked), body);
  EXPECT_EQ(server_.count("/maven/" + checked), 1u);
  EXPECT_EQ(read_file(game() / "libraries" / unchecked), "kept as it is");
  EXPECT_EQ(server_.count("/maven/" + unchecked), 0u);
}

TEST_F(InstallJob, QuiltTakesTheFirstListedVersion) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  server_.route("GET", "/quilt/v3/versions/loader/1.20.1",
                Reply::json({{{"loader", {{"version", "0.26.0"}}}}, {{"loader", {{"version", "0.25.0"}}}}}));
  server_.route("GET", "/quilt/v3/versions/loader/1.20.1/0.26.0/profile/json",
                Reply::json({{"id", "quilt-loader-0.26.0-1.20.1"},
                             {"libraries", {{{"name", "org.quiltmc:quilt-loader:0.26.0"}, {"url", server_.url("/maven/")}}}}}));
  ASSERT_TRUE(install_version_and_loader(install(), loader_instance(LoaderType::Quilt, "1.20.1", std::nullopt)).ok());
  EXPECT_TRUE(fs::exists(game() / "versions/quilt-loader-0.26.0-1.20.1/quilt-loader-0.26.0-1.20.1.json"));
  EXPECT_TRUE(fs::exists(game() / "libraries/org/quiltmc/quilt-loader/0.26.0/quilt-loader-0.26.0.jar"));
  EXPECT_EQ(events_from("loader"), (std::vector<nlohmann::json>{progress_payload("loader", 1, 1, "Bibliothèques du loader… 1/1"),
                                                                 progress_payload("done", 1, 1, "Instance prête.")}));
}

TEST_F(InstallJob, LoaderFaultsEndTheJobBeforeAnythingIsWritten) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  // Each case: the loader list, the requested version (nullopt takes it from the list), the
  // profile served, and the error expected.
  struct Case {
    nlohmann::json list;
    std::optional<std::string> loader_version;
    nlohmann::json profile;
    std::string error;
  } cases[] = {
      {nlohmann::json::array(), std::nullopt, {}, "Aucune version de loader compatible."},
      {nlohmann::json::array(), "0.16.9", {{"libraries", nlohmann::json::array()}}, "Profil loader sans id"},
      {nlohmann::json::array(), "0.16.9", {{"id", "../x"}}, "Chemin dangereux interdit: ../x"},
      {nlohmann::json::array(), "0.16.9", {{"id", "a/b"}}, "Chemin dangereux interdit: a/b"},
      {nlohmann::json::array(), "0.16.9",
       {{"id", "fabric-bad"},
        {"libraries", {{{"downloads", {{"artifact", {{"url", server_.url("/maven/x")}, {"path", "../../evil.jar"}}}}}}}}},
       "Chemin dangereux interdit: ../../evil.jar"},
  };
  // The first case fails on the empty list; the others fail on the profile: no id, an id with ..
  // or a slash, and a library whose artifact path climbs out.
  for (const Case& c : cases) {
    events_.clear();
    // The routes are replaced in each round, so each case sees only its own list and profile.
    server_.route("GET", "/fabric/v2/versions/loader/1.20.1", Reply::json(c.list));
    server_.route("GET", "/fabric/v2/versions/loader/1.20.1/0.16.9/profile/json", Reply::json(c.profile));
    Status job = install_version_and_loader(install(), loader_instance(LoaderType::Fabric, "1.20.1", c.loader_version));
    ASSERT_FALSE(job.ok()) << c.error;
    EXPECT_EQ(job.error(), c.error);
    // No loader or done event, and below no directory, no escaped file and no /maven request: the
    // checks run before any library is fetched.
    EXPECT_TRUE(events_from("loader").empty());
    EXPECT_TRUE(events_from("done").empty());
  }
  EXPECT_FALSE(fs::exists(game() / "versions/fabric-bad"));
  EXPECT_FALSE(fs::exists(game().parent_path() / "evil.jar"));
  EXPECT_EQ(requests_under("/maven"), 0u);
}

TEST_F(InstallJob, ForgeRunsTheInstallerTwiceIntoTheGameFolderOnJava17) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  use_java(PELLUX_JAVA17);
  const std::string jar = installer_jar("forge-1.20.1-47.4.10-version.json");
  serve_forge(jar, sha1(jar));
  fs::create_directories(game());
  // With 1 then 0 here the install still succeeds and the log shows two runs; with 1 and 1 in
  // ForgeFaults it fails after two runs.
  std::ofstream(game() / "stand-in-exit-codes") << "1\n0\n";

  const auto forge = loader_instance(LoaderType::Forge, "1.20.1", "47.4.10");
  Status job = install_version_and_loader(install(), forge);
  ASSERT_TRUE(job.ok()) << job.error();
  // Forge's events count 0/2 for the download, 1/2 for the run, 2/2 once installed, then done; the
  // run's text names Java 17 from the settings.
  EXPECT_EQ(events_from("loader"), (std::vector<nlohmann::json>{
                                       progress_payload("loader", 0, 2, "Téléchargement de forge 47.4.10…"),
                                       progress_payload("loader", 1, 2, "Exécution de l'installateur forge avec Java 17…"),
                                       progress_payload("loader", 2, 2, "forge installé."),
                                       progress_payload("done", 1, 1, "Instance prête."),
                                   }));
  EXPECT_EQ(stand_in_log(), stand_in_run() + stand_in_run());  // both runs name the game folder
  // Nothing goes into a .minecraft under the temp home: the runs target the game folder.
  EXPECT_FALSE(fs::exists(home_.root() / "home" / ".minecraft"));
  EXPECT_EQ(read_file(game() / "versions/1.20.1-forge-47.4.10/1.20.1-forge-47.4.10.json"),
            testing::real_fixture_text("forge-1.20.1-47.4.10-version.json"));
  // With no launcher_profiles.json in the game folder the job writes this exact default;
  // ForgeFaults shows an existing file is left alone.
  EXPECT_EQ(read_file(game() / "launcher_profiles.json"),
            "{\n  \"authenticationDatabase\": {},\n  \"launcherVersion\": {\n    \"format\": 21,\n    \"name\": "
            "\"pellux-launcher\"\n  },\n  \"profiles\": {},\n  \"selectedProfile\": null\n}");
  auto id = loader_version_id(forge);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, "1.20.1-forge-47.4.10");

  // Again: the installer runs again, its jar is not fetched again.
  events_.clear();
  ASSERT_TRUE(install_version_and_loader(install(), forge).ok());
  // The cached jar matches the published digest, so it is reused: one request across both
  // installs.
  EXPECT_EQ(server_.count(kForgeJarPath), 1u);
  EXPECT_EQ(stand_in_log(), stand_in_run() + stand_in_run() + stand_in_run());
  // The same four events again: 0/2, 1/2, 2/2 and done.
  EXPECT_EQ(events_from("loader").size(), 4u);
}

TEST_F(InstallJob, ForgeInstallerJarsAreCheckedAgainstThePublishedDigest) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  use_java(PELLUX_JAVA17);
  const std::string jar = installer_jar("forge-1.20.1-47.4.10-version.json");
  const fs::path cached = data() / "cache/installers/forge-1.20.1-47.4.10-installer.jar";
  // A cached jar of other content is fetched again.
  testing::write_script(cached, "old");
  serve_forge(jar, sha1(jar));
  const auto forge = loader_instance(LoaderType::Forge, "1.20.1", "47.4.10");
  ASSERT_TRUE(install_version_and_loader(install(), forge).ok());
  EXPECT_EQ(read_file(cached), jar);
  EXPECT_EQ(server_.count(kForgeJarPath), 1u);

  // A body that fails the digest is never kept, so never run.
  fs::remove(cached);
  fs::remove(game() / "stand-in.log");
  // The published digest is the real jar's, so the served body fails it; the error names the cache
  // path, and the body is neither kept nor run.
  serve_forge(jar + "tampered", sha1(jar));
  Status bad = install_version_and_loader(install(), forge);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "SHA1 invalide: " + cached.string());
  EXPECT_FALSE(fs::exists(cached));
  EXPECT_FALSE(fs::exists(game() / "stand-in.log"));
}

// The loader's list and the installer's published digest carry the job's stop like every other
// request of the install: stalled, they end on it, far within net's minute without a byte.
TEST_F(InstallJob, AStopEndsAStalledLoaderListOrDigestRequest) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  use_java(PELLUX_JAVA17);
  const struct Case {
    LoaderType loader;
    std::optional<std::string> version;
    std::string held_path;
  } cases[] = {
      {LoaderType::Quilt, std::nullopt, "/quilt/v3/versions/loader/1.20.1"},
      {LoaderType::Forge, "47.4.10", "/forge/net/minecraftforge/forge/maven-metadata.xml"},
      {LoaderType::Forge, "47.4.10", std::string(kForgeJarPath) + ".sha1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held_path);
    // Restored before the stall route, so when the held path is the metadata the stall replaces
    // it, and in the other cases the list names 47.4.10, the version the .sha1 case asks for.
    server_.route("GET", "/forge/net/minecraftforge/forge/maven-metadata.xml",
                  Reply::bytes("<metadata><versioning><versions><version>1.20.1-47.4.10</version>"
                               "</versions></versioning></metadata>"));
    server_.route("GET", c.held_path, Reply::stall());
    std::stop_source stop;
    // The log builds up across cases, so arrival is measured against this count.
    const std::size_t before = server_.count(c.held_path);
    auto done = std::async(std::launch::async, [&] {
      return install_version_and_loader(jobs::Job(events_.sink(), kProgressEvent, stop.get_token()),
                                        loader_instance(c.loader, "1.20.1", c.version));
    });
    // Waits up to 2000 × 5 ms, ten seconds, for the job to reach the stalled request.
    for (int i = 0; i < 2000 && server_.count(c.held_path) == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one request hit the held path before the stop.
    ASSERT_EQ(server_.count(c.held_path), before + 1);
    stop.request_stop();
    // The stalled route never answers, so only the stop can end the job within this wait.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Status status = done.get();
    ASSERT_FALSE(status.ok());
    // The stop surfaces as ErrorKind::Cancelled, not as a network error.
    EXPECT_EQ(status.kind(), ErrorKind::Cancelled) << status.error();
  }
  // No case got as far as downloading the installer jar.
  EXPECT_EQ(server_.count(kForgeJarPath), 0u);
}

TEST_F(InstallJob, ForgeFaults) {
  mojang_.add_real_version("mojang-version-1.20.1.json");
  use_java(PELLUX_JAVA17);
  const std::string jar = installer_jar("forge-1.20.1-47.4.10-version.json");
  serve_forge(jar, std::nullopt);  // no digest published: the jar is taken as it comes
  fs::create_directories(game());

  // A version that would leave the installer folder is refused before anything is asked.
  Status climbing = install_version_and_loader(install(), loader_instance(LoaderType::Forge, "1.20.1", "../x"));
  ASSERT_FALSE(climbing.ok());
  EXPECT_EQ(climbing.error(), "Version de loader invalide: ../x");
  EXPECT_EQ(requests_under("/forge/net/minecraftforge/forge/1.20.1-"), 0u);
  EXPECT_EQ(requests_under("/forge/net/minecraftforge/forge/.."), 0u);

  // Both runs fail; an existing launcher_profiles.json is kept as it is.
  std::ofstream(game() / "stand-in-exit-codes") << "1\n1\n";
  std::ofstream(game() / "launcher_profiles.json") << "{\"mine\":true}";
  events_.clear();
  Status failed = install_version_and_loader(install(), loader_instance(LoaderType::Forge, "1.20.1", "47.4.10"));
  ASSERT_FALSE(failed.ok());
  // The error names the loader and the Java in use.
  EXPECT_EQ(failed.error(), "L'installateur forge a échoué avec Java 17.");
  EXPECT_EQ(read_file(game() / "launcher_profiles.json"), "{\"mine\":true}");
  EXPECT_EQ(events_from("loader").size(), 2u);  // 0/2 and 1/2, no 2/2, no done
  EXPECT_EQ(stand_in_log(), stand_in_run() + stand_in_run());
}

TEST_F(InstallJob, NeoforgeRunsOnTheDownloadedRuntimeWithServerProgress) {
  serve_game_1_21_1();
  // Serves a downloadable runtime; with no use_java here, the job fetches Java 21 itself before
  // running the installer.
  testing::JavaRuntimeFixture runtime(server_);
  runtime.serve_runtime("java-runtime-delta");
  const std::string jar = installer_jar("neoforge-21.1.248-version.json");
  server_.route("GET", kNeoforgeJarPath, Reply::bytes(jar));
  // A bare digest with no file name is accepted too.
  server_.route("GET", std::string(kNeoforgeJarPath) + ".sha1", Reply::text(sha1(jar)));

  const auto neoforge = loader_instance(LoaderType::NeoForge, "1.21.1", "21.1.248");
  // Built with kServerProgressEvent, the job sends every event under that name, servers:progress.
  Status job = install_version_and_loader(jobs::Job(events_.sink(), records::kServerProgressEvent), neoforge);
  ASSERT_TRUE(job.ok()) << job.error();
  for (const auto& name : events_.names()) EXPECT_EQ(name, "servers:progress");
  // The runtime download reports its own java stage first: 0/1, its file counts, then 1/1, all
  // before the loader stage.
  EXPECT_EQ(events_from("java"), (std::vector<nlohmann::json>{
                                     progress_payload("java", 0, 1, "Téléchargement automatique de Java 21 pour Minecraft…"),
                                     progress_payload("java", 10, 25, "Java 21… 10/25"),
                                     progress_payload("java", 20, 25, "Java 21… 20/25"),
                                     progress_payload("java", 25, 25, "Java 21… 25/25"),
                                     progress_payload("java", 1, 1, "Java 21 prêt."),
                                     progress_payload("loader", 0, 2, "Téléchargement de neoforge 21.1.248…"),
                                     progress_payload("loader", 1, 2, "Exécution de l'installateur neoforge avec Java 21…"),
                                     progress_payload("loader", 2, 2, "neoforge installé."),
                                     progress_payload("done", 1, 1, "Instance prête."),
                                 }));
  EXPECT_EQ(read_file(game() / "versions/neoforge-21.1.248/neoforge-21.1.248.json"),
            testing::real_fixture_text("neoforge-21.1.248-version.json"));
  auto id = loader_version_id(neoforge);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, "neoforge-21.1.248");
}

}  // namespace
}  // namespace pellux::minecraft
