// The launch's profile steps without a process: the Forge 1.12.2 check and the library step
// (class path, natives jars, the client jar rule).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "minecraft/launch.hpp"
#include "minecraft/natives.hpp"
#include "platform/process.hpp"
#include "support/files.hpp"
#include "support/real_fixtures.hpp"
#include "support/temp_data_home.hpp"
#include "support/zip_fixture.hpp"
#include "util/handles.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The game folder that the library and client jar paths are built under; rel strips it for
// readable comparisons.
const fs::path kGame = "/data/minecraft";

// Uses lexically_relative, so the paths never touch the disk.
std::vector<std::string> rel(const std::vector<fs::path>& paths, const fs::path& base) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(base).string());
  return out;
}

records::MinecraftInstance instance(records::LoaderType loader, std::string version) {
  records::MinecraftInstance i;
  i.loader = loader;
  i.minecraftVersion = std::move(version);
  return i;
}

// Only a Forge instance on 1.12.2 whose text main class contains "bootstraplauncher"
// (case-sensitive) is refused. Other loaders, versions, main classes and non-text values pass.
TEST(LaunchProfile, Forge1122CheckRefusesOnlyABootstrapMainClassOnForge1122) {
  using records::LoaderType;
  struct Case {
    LoaderType loader;
    std::string version;
    json main_class;
    bool refused;
  } cases[] = {
      {LoaderType::Forge, "1.12.2", "cpw.mods.bootstraplauncher.BootstrapLauncher", true},
      {LoaderType::Forge, "1.12.2", "org.example.bootstraplauncher.Main", true},
      {LoaderType::Forge, "1.12.2", "net.minecraft.launchwrapper.Launch", false},
      {LoaderType::Forge, "1.12.2", "cpw.mods.BootstrapLauncher", false},  // case-sensitive
      {LoaderType::Forge, "1.12.2", 42, false},
      {LoaderType::Forge, "1.20.1", "cpw.mods.bootstraplauncher.BootstrapLauncher", false},
      {LoaderType::NeoForge, "1.12.2", "cpw.mods.bootstraplauncher.BootstrapLauncher", false},
  };
  for (const auto& c : cases) {
    // The resolved id given here is quoted back in the refusal message, together with the main
    // class.
    Status status = check_forge_1122_profile(instance(c.loader, c.version), "1.12.2-forge-14.23.5.2860",
                                             json{{"mainClass", c.main_class}});
    EXPECT_EQ(!status.ok(), c.refused) << c.version << " " << c.main_class;
    if (c.refused) {
      EXPECT_EQ(status.error(), "Profil Forge 1.12.2 invalide: Pellux a résolu '1.12.2-forge-14.23.5.2860' avec "
                                "mainClass '" + c.main_class.get<std::string>() +
                                    "'. Réinstalle le profil Forge 1.12.2.");
    }
  }
}

// Each rule in turn: an artifact path goes under libraries/; an osx-only entry adds nothing; a
// maven name gives group dots as folders ("net.fabricmc" becomes "net/fabricmc"); a non-text
// artifact path adds nothing. A natives key for this host with "${arch}" replaced by "64" picks
// the classifier. A name without enough ':' adds nothing.
TEST(LaunchProfile, LibrariesFollowRulesArtifactsNamesAndHostNatives) {
  json profile = {
      {"mainClass", "net.minecraft.client.main.Main"},
      {"libraries",
       json::array({
           {{"name", "a:first:1"}, {"downloads", {{"artifact", {{"path", "a/first/1/first-1.jar"}}}}}},
           // Disallowed here: neither class path nor natives.
           {{"name", "b:osx-only:1"},
            {"rules", json::array({{{"action", "allow"}, {"os", {{"name", "osx"}}}}})},
            {"natives", {{"linux", "natives-linux"}}},
            {"downloads",
             {{"artifact", {{"path", "b/osx.jar"}}}, {"classifiers", {{"natives-linux", {{"path", "b/n.jar"}}}}}}}},
           // No artifact: the maven name gives the path.
           {{"name", "net.fabricmc:fabric-loader:0.16.9"}},
           // An artifact without a text path adds nothing, not even the name's path.
           {{"name", "c:broken:1"}, {"downloads", {{"artifact", {{"path", 7}}}}}},
           // Natives only (no artifact, no name), "${arch}" replaced; the windows key is not this host's.
           {
            {"natives", {{"linux", "natives-linux-${arch}"}, {"windows", "natives-windows"}}},
            {"downloads",
             {{"classifiers",
               {{"natives-linux-64", {{"path", "d/natives-linux-64.jar"}}},
                {"natives-windows", {{"path", "d/natives-windows.jar"}}}}}}}},
           // Rules that are not an array count as none.
           {{"name", "e:lenient:1"}, {"rules", "odd"}},
           {{"name", "x"}},  // too few ':' for a path
       })}};
  // The version given here names the client jar, versions/1.20.1/1.20.1.jar, which closes the
  // class path.
  LaunchLibraries libs = launch_libraries(profile, kGame, "1.20.1");
  EXPECT_EQ(rel(libs.class_path, kGame),
            (std::vector<std::string>{"libraries/a/first/1/first-1.jar",
                                      "libraries/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar",
                                      "libraries/e/lenient/1/lenient-1.jar", "versions/1.20.1/1.20.1.jar"}));
  // Only this host's natives classifier is listed, and natives jars never join the class path.
  EXPECT_EQ(rel(libs.natives_jars, kGame), (std::vector<std::string>{"libraries/d/natives-linux-64.jar"}));
}

// A library listed many times (and a natives jar between two others) costs one class-path entry
// at its first place and one unpacking at its last.
TEST(LaunchProfile, ARepeatedLibraryComesOnce) {
  const json natives = {{"natives", {{"linux", "natives-linux"}}},
                        {"downloads", {{"classifiers", {{"natives-linux", {{"path", "n/a.jar"}}}}}}}};
  const json other = {{"natives", {{"linux", "natives-linux"}}},
                      {"downloads", {{"classifiers", {{"natives-linux", {{"path", "n/b.jar"}}}}}}}};
  // Traced: "a:first:1" comes first and again last, "a:lib:1" and natives jar a come 1000 times,
  // and jar b only once, after the first a. The class path keeps first places: first, lib, then
  // the client jar. The natives keep last places, so b, whose only place is before a's last, comes
  // ahead of a.
  json libraries = json::array({{{"name", "a:first:1"}}});
  for (int i = 0; i < 1000; ++i) {
    libraries.push_back({{"name", "a:lib:1"}});
    libraries.push_back(natives);
    if (i == 0) libraries.push_back(other);
  }
  libraries.push_back({{"name", "a:first:1"}});
  LaunchLibraries libs = launch_libraries({{"mainClass", "a.B"}, {"libraries", libraries}}, kGame, "1.20.1");
  EXPECT_EQ(rel(libs.class_path, kGame),
            (std::vector<std::string>{"libraries/a/first/1/first-1.jar", "libraries/a/lib/1/lib-1.jar",
                                      "versions/1.20.1/1.20.1.jar"}));
  EXPECT_EQ(rel(libs.natives_jars, kGame), (std::vector<std::string>{"libraries/n/b.jar", "libraries/n/a.jar"}));
}

TEST(LaunchProfile, ClientJarIsLeftOutForModularMainClassesAndClientLibraries) {
  struct Case {
    json profile;
    bool client_jar;
  } cases[] = {
      {{{"mainClass", "net.minecraft.client.main.Main"}}, true},
      {json::object(), true},  // no main class: the arguments step reports it
      {{{"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"}}, false},
      {{{"mainClass", "cpw.mods.modlauncher.Launcher"}}, false},
      {{{"mainClass", "a.B"}, {"libraries", json::array({{{"name", "net.minecraft:client:1.20.1:srg"}}})}}, false},
      // A disallowed client library does not count.
      {{{"mainClass", "a.B"},
        {"libraries", json::array({{{"name", "net.minecraft:client:1.20.1:srg"},
                                    {"rules", json::array({{{"action", "disallow"}}})}}})}},
       true},
      {{{"mainClass", "a.B"}, {"libraries", json::array({{{"name", "net.minecraft:clien"}}})}}, true},
  };
  for (const auto& c : cases) {
    auto libs = launch_libraries(c.profile, kGame, "1.12.2");
    // The client jar can only be the last class path entry, so only that entry is checked.
    bool has = !libs.class_path.empty() && libs.class_path.back() == kGame / "versions/1.12.2/1.12.2.jar";
    EXPECT_EQ(has, c.client_jar) << c.profile.dump();
  }
}

TEST(LaunchProfile, Real1122VersionGivesLwjglNativesAndEndsWithTheClientJar) {
  json version = testing::real_fixture("mojang-version-1.12.2.json");
  auto libs = launch_libraries(version, kGame, "1.12.2");
  ASSERT_FALSE(libs.class_path.empty());
  // The real 1.12.2 file keeps the client jar at the end of the class path.
  EXPECT_EQ(libs.class_path.back(), kGame / "versions/1.12.2/1.12.2.jar");
  ASSERT_FALSE(libs.natives_jars.empty());
  for (const auto& jar : libs.natives_jars) {
    // Every natives jar is for Linux, and none of them is also on the class path.
    EXPECT_NE(jar.filename().string().find("natives-linux"), std::string::npos) << jar;
    EXPECT_EQ(std::count(libs.class_path.begin(), libs.class_path.end(), jar), 0) << jar;
  }
}

}  // namespace
}  // namespace pellux::minecraft

namespace pellux::minecraft {
namespace {

// At startup, only folders whose names are full uuid text are removed. "keep-me" and the same uuid
// missing its last character stay. A folder written after the given start time also stays.
TEST(LaunchNatives, LeftoverFoldersNamedLikeAUuidGoAtStartUp) {
  testing::TempDataHome home;
  fs::path root = home.launcher_dir() / "runtime-natives";
  const char* uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  for (const char* name : {uuid, "keep-me", "0f8fad5b-d9cb-469f-a165-70867728950"}) {
    fs::create_directories(root / name / "sub");
  }
  // A game of this process wrote its folder after the start: it stays.
  const char* running = "1f8fad5b-d9cb-469f-a165-70867728950e";
  fs::create_directories(root / running);
  auto started = fs::file_time_type::clock::now();
  // The folder's time is set one second after the start, so it counts as written by a game of this
  // process.
  fs::last_write_time(root / running, started + std::chrono::seconds(1));
  remove_leftover_natives_folders(started);
  EXPECT_TRUE(fs::exists(root / running));
  EXPECT_FALSE(fs::exists(root / uuid));
  EXPECT_TRUE(fs::exists(root / "keep-me"));
  EXPECT_TRUE(fs::exists(root / "0f8fad5b-d9cb-469f-a165-70867728950"));
}

// A second launcher process starting while a game of the first one runs: only folders whose
// recorded process is gone (or that carry no record, from an older launcher) are removed.
TEST(LaunchNatives, AFolderWhoseRecordedGameStillRunsIsKept) {
  testing::TempDataHome home;
  const fs::path root = home.launcher_dir() / "runtime-natives";
  platform::SpawnOptions sleeper;
  sleeper.program = "sleep";
  sleeper.args = {"60"};
  // A running process acts as the live game, while the finished and reaped one below gives a pid
  // that no longer runs.
  auto game = platform::spawn_process(sleeper);
  ASSERT_TRUE(game.ok()) << game.error();
  platform::SpawnOptions quick;
  quick.program = "true";
  auto ended = platform::spawn_process(quick);
  ASSERT_TRUE(ended.ok()) << ended.error();
  ASSERT_TRUE(platform::wait_process(ended->pid).ok());
  // The start time of the test process lets case three pair a live pid with a wrong start time.
  const std::string own_start = std::to_string(platform::process_start_time(::getpid()).value());

  struct Case {
    const char* folder;
    std::optional<std::string> record;
    bool kept;
  } cases[] = {
      {"10000000-0000-4000-8000-000000000001", "", true},  // the running game's own record
      {"10000000-0000-4000-8000-000000000002", std::to_string(ended->pid) + " 1\n", false},
      {"10000000-0000-4000-8000-000000000003", std::to_string(::getpid()) + " " + own_start + "1\n", false},
      {"10000000-0000-4000-8000-000000000004", std::nullopt, false},
      {"10000000-0000-4000-8000-000000000005", "not a record", false},
  };
  for (const Case& c : cases) {
    fs::create_directories(root / c.folder / "sub");
    // An empty record means no file is written in the loop; the first folder gets its record from
    // record_natives_owner below.
    if (c.record && !c.record->empty()) testing::write_file(root / c.folder / kNativesOwnerFileName, *c.record);
  }
  ASSERT_TRUE(record_natives_owner(root / cases[0].folder, game->pid).ok());

  // Called without a start time, folders are judged only by their records.
  remove_leftover_natives_folders();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(root / c.folder), c.kept) << c.folder;

  ::kill(game->pid, SIGKILL);
  ASSERT_TRUE(platform::wait_process(game->pid).ok());
  remove_leftover_natives_folders();
  EXPECT_FALSE(fs::exists(root / cases[0].folder));
}

// A pipe in a natives jar's place is refused at once, and a link in the natives folder is
// replaced by the entry, never written through.
TEST(LaunchNatives, APipeForTheJarOrALinkInTheFolderIsNotUsed) {
  testing::TempDataHome home;
  const fs::path root = home.root() / "natives-case";
  const fs::path victim = home.root() / "victim.txt";
  struct Case {
    const char* what;
    std::function<void(const fs::path& jar, const fs::path& natives)> make;
    std::string error;  // empty: extracted; "{jar}" is filled
  };
  const Case cases[] = {
      {"link in the folder",
       [&](const fs::path& jar, const fs::path& natives) {
         // The natives folder already holds a link with the entry's name, pointing at the player's
         // file.
         testing::make_zip(jar, {{"liblwjgl.so", "native bytes"}});
         fs::create_symlink(victim, natives / "liblwjgl.so");
       },
       ""},
      {"pipe for the jar", [](const fs::path& jar, const fs::path&) { ASSERT_EQ(::mkfifo(jar.c_str(), 0600), 0); },
       "Native absent {jar}: Invalid argument (os error 22)"},
      {"link to a pipe for the jar",
       [&](const fs::path& jar, const fs::path&) {
         ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
         // A link to a pipe is refused the same way, so the link is followed before the check.
         fs::create_symlink(root / "pipe", jar);
       },
       "Native absent {jar}: Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    const fs::path jar = root / "natives-linux.jar";
    const fs::path natives = root / "natives";
    fs::create_directories(natives);
    testing::write_file(victim, "the player's file");
    c.make(jar, natives);
    // Detached: an open that waits on a pipe never returns; a writer then lets it go.
    auto outcome = std::make_shared<std::promise<Status>>();
    auto done = outcome->get_future();
    std::thread([jar, natives, outcome] { outcome->set_value(extract_natives(jar, natives)); }).detach();
    const bool answered = done.wait_for(10s) == std::future_status::ready;
    // If the call is blocked opening the pipe, a non-blocking writer open releases it. The
    // descriptor closes at the end of the statement.
    if (!answered) util::UniqueFd writer(::open(jar.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(answered) << "the open waits on a pipe";
    Status s = done.get();
    if (c.error.empty()) {
      ASSERT_TRUE(s.ok()) << s.error();
      // The link was replaced by a regular file holding the entry, not written through.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(natives / "liblwjgl.so")));
      EXPECT_EQ(testing::read_file(natives / "liblwjgl.so"), "native bytes");
    } else {
      ASSERT_FALSE(s.ok());
      std::string expected = c.error;
      // "{jar}" is five characters and is filled with this case's jar path.
      expected.replace(expected.find("{jar}"), 5, jar.string());
      EXPECT_EQ(s.error(), expected);
    }
    // In each case, the file the link pointed at is left untouched.
    EXPECT_EQ(testing::read_file(victim), "the player's file");
  }
}

}  // namespace
}  // namespace pellux::minecraft
