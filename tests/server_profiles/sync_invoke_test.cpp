// The sync, repair and profile launch commands as pellux-invoke prints them, with the real install
// job against the kit's Mojang fixture. (The profile launch with the stand-in game waits for the
// game launch to be wired into these commands.)
#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "support/mojang_fixture.hpp"
#include "support/run_command.hpp"
#include "sync_fixture.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;

// Runs the pellux-invoke tool as its own process against the home, services host and profile that
// SyncTest prepares. Each test can then read the command's reply as printed, and the progress
// events it wrote to standard error, beside what the in-process engine gives.
class SyncInvoke : public SyncTest {
 protected:
  // One run's output: out is standard output as run_command returns it, and events holds the
  // progress records in the order the tool wrote them.
  struct Printed {
    std::string out;
    std::vector<std::string> events;  // the "EVENT servers:progress …" lines of standard error
  };
  // Removes DISPLAY from the tool's environment and sends its standard error to a file under the
  // home root, then reads that file once the command has returned. The shell's 2> truncates the
  // file on each call, so events never carry over from an earlier run.
  Printed invoke(const std::string& command, const std::string& args) {
    const fs::path err = home.root() / "stderr.txt";
    auto run = run_command("env -u DISPLAY '" PELLUX_INVOKE_TOOL "' '" + command + "' '" + args + "' 2>'" +
                           err.string() + "'");
    Printed printed{run.output, {}};
    std::istringstream lines(read_file(err));
    for (std::string line; std::getline(lines, line);) {
      // 23 is the length of the prefix "EVENT servers:progress " including its trailing space, so
      // only the JSON record after it is kept. Every other standard-error line is dropped.
      if (line.starts_with("EVENT servers:progress ")) printed.events.push_back(line.substr(23));
    }
    return printed;
  }
  // Expected events are compared as text, so key order and the absence of spaces must match
  // exactly. For example, event("done", 1, 1, "Instance prête.") gives
  // {"stage":"done","current":1,"total":1,"message":"Instance prête."}.
  static std::string event(const std::string& stage, int current, int total, const std::string& message) {
    // As the launcher writes it: the record's own key order.
    return R"({"stage":")" + stage + R"(","current":)" + std::to_string(current) + R"(,"total":)" +
           std::to_string(total) + R"(,"message":")" + message + R"("})";
  }

  // Declared before mojang because members are built in declaration order, and mojang takes a
  // reference to this server.
  FixtureServer mojang_server;
  MojangFixture mojang{mojang_server};
};

// Runs one profile through three commands: a first sync that installs and applies the pack, a
// repeat that downloads nothing, then the refusals and failures each command prints as an ERR
// line.
TEST_F(SyncInvoke, SyncRepeatAndFailures) {
  // A real version record lets the tool's install job run through before the pack steps.
  mojang.add_real_version("mojang-version-1.20.1.json");
  server.route("GET", "/files/config/readme", Reply::bytes("pack readme"));
  server.route("GET", "/files/mods/opt.jar", Reply::bytes("optional"));
  nlohmann::json a_jar = serve_file("mods/a.jar", "pack a.jar");
  nlohmann::json manifest = {{"version", "1.4.0"},
                             {"files",
                              {a_jar,
                               {{"path", "config/readme"}, {"url", server.url("/files/config/readme")}},
                               {{"path", "mods/opt.jar"}, {"url", server.url("/files/mods/opt.jar")}, {"optional", true}}}},
                             {"remove", {"mods/old.jar", "config/gone"}}};
  serve_manifest(manifest);
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  // The sweep must drop all three of these player files: one the pack never names, one that
  // differs from mods/a.jar only by case, and one the pack lists only as optional.
  for (const char* name : {"mods/extra.jar", "mods/A.jar", "mods/opt.jar"}) write_file(dir / name, name);
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "saves/Monde/level.dat", "world");

  Printed synced = invoke("sync_server_profile", R"({"profileId":"survie"})");
  EXPECT_TRUE(synced.out.starts_with("OK {")) << synced.out;
  EXPECT_NE(synced.out.find(R"("sourceProfileVersion":"1.4.0")"), std::string::npos) << synced.out;
  auto& e = synced.events;
  // The install job ends with its own done event, and every event after it belongs to the pack.
  auto ready = std::find(e.begin(), e.end(), event("done", 1, 1, "Instance prête."));
  ASSERT_NE(ready, e.end());
  ASSERT_GE(e.size(), 2u);
  EXPECT_GT(ready - e.begin(), 0);  // the install job's own events come first
  // Six pack events: the opening check, two updates, two removals and the pack's done.
  std::vector<std::string> pack(ready + 1, e.end());
  ASSERT_EQ(pack.size(), 6u);
  EXPECT_EQ(pack[0], event("server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"));
  // The two downloads run together, and current counts them as they finish, so either file may
  // carry 1. Sorting the pair and accepting both numberings makes the check independent of which
  // download ends first.
  std::vector<std::string> files{pack[1], pack[2]};
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected{event("server-pack", 1, 4, "Mise à jour config/readme"),
                                    event("server-pack", 2, 4, "Mise à jour mods/a.jar")};
  std::vector<std::string> swapped{event("server-pack", 1, 4, "Mise à jour mods/a.jar"),
                                   event("server-pack", 2, 4, "Mise à jour config/readme")};
  std::sort(swapped.begin(), swapped.end());
  EXPECT_TRUE(files == expected || files == swapped) << pack[1] << pack[2];
  // total is 4, made of two updates plus two removals; the optional opt.jar is not fetched and
  // does not count. Removals come after every update.
  EXPECT_EQ(pack[3], event("server-pack", 3, 4, "Suppression mods/old.jar"));
  EXPECT_EQ(pack[4], event("server-pack", 4, 4, "Suppression config/gone"));
  EXPECT_EQ(pack[5], event("done", 1, 1, "Survie est à jour"));
  EXPECT_EQ(read_file(dir / "mods/a.jar"), "pack a.jar");
  for (const char* gone : {"mods/extra.jar", "mods/A.jar", "mods/opt.jar"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  // options.txt and the world are player files that the sync leaves as they were.
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(dir / "saves/Monde/level.dat"), "world");
  // The personal backup folder beside the game folder is gone once the run has put the player's
  // files back.
  EXPECT_FALSE(fs::exists(dir.parent_path() / ".pellux-personal-backup"));
  EXPECT_EQ(nlohmann::json::parse(read_file(dir.parent_path() / "server-profile.json"))["packVersion"], "1.4.0");

  // Clearing the log before the repeat lets the count below see only the second run's requests.
  server.clear_log();
  Printed again = invoke("sync_server_profile", R"({"profileId":"survie"})");
  EXPECT_TRUE(again.out.starts_with("OK {")) << again.out;
  // Both files already match, so the repeat fetches neither and reports a.jar as checked instead.
  EXPECT_EQ(server.count("/files/mods/a.jar") + server.count("/files/config/readme"), 0u);
  EXPECT_TRUE(std::any_of(again.events.begin(), again.events.end(), [](const std::string& line) {
    return line.ends_with(R"(,"total":4,"message":"Vérifié mods/a.jar"})");
  }));

  // The repair command writes its opening event, then finds that no access key opens this profile
  // and prints the error.
  Printed repaired = invoke("repair_server_profile", R"({"profileId":"ghost"})");
  EXPECT_EQ(repaired.out, "ERR \"Ce profil nécessite une clé d'accès valide.\"\n");
  EXPECT_EQ(repaired.events, std::vector<std::string>{event("repair", 0, 1, "Vérification complète du profil…")});

  // A removal naming the game folder itself is refused, with the offending path in the text, and
  // the world and options survive.
  manifest["remove"] = {"."};
  serve_manifest(manifest);
  EXPECT_EQ(invoke("sync_server_profile", R"({"profileId":"survie"})").out, "ERR \"Chemin dangereux interdit: .\"\n");
  EXPECT_EQ(read_file(dir / "saves/Monde/level.dat"), "world");
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");

  // With no removals and a sha1 the local a.jar no longer matches, the sync must download a.jar.
  // The 404 comes back with the file's URL in the text.
  manifest["remove"] = nlohmann::json::array();
  manifest["files"][0]["sha1"] = sha1_of("changed");
  serve_manifest(manifest);
  server.route("GET", "/files/mods/a.jar", Reply::status_only(404));
  EXPECT_EQ(invoke("sync_server_profile", R"({"profileId":"survie"})").out,
            "ERR \"Téléchargement HTTP 404 Not Found — " + server.url("/files/mods/a.jar") + "\"\n");

  // The launch command syncs first, so a manifest that answers 500 ends it with the same text the
  // sync gives.
  server.route("GET", "/packs/survie.json", Reply::status_only(500));
  EXPECT_EQ(invoke("launch_server_profile", R"({"profileId":"survie"})").out,
            "ERR \"Manifest du pack HTTP 500 Internal Server Error\"\n");
}

// A second launcher (here pellux-invoke) syncs the profile while this process's sync waits for the
// pack's options.txt: each run's restore must not undo the other's backup.
TEST_F(SyncInvoke, TwoProcessesSyncingOneInstanceKeepThePlayersOptions) {
  mojang.add_real_version("mojang-version-1.20.1.json");
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "fov:90\n");
  nlohmann::json options = serve_file("options.txt", "pack options");
  serve_manifest({{"version", "1.4.0"}, {"files", {options}}});
  // The first sync installs the instance, so the run started below takes the quick path straight
  // to the pack's options download.
  ASSERT_TRUE(invoke("sync_server_profile", R"({"profileId":"survie"})").out.starts_with("OK {"));  // installs once
  ASSERT_EQ(read_file(dir / "options.txt"), "fov:90\n");

  // The delay keeps this process's sync inside that download, with its backup standing, while the
  // tool starts.
  server.route("GET", "/files/options.txt", Reply::bytes("pack options").with_delay(std::chrono::milliseconds(1500)));
  server.clear_log();
  // The in-process sync runs on its own thread, so this thread can start the tool meanwhile.
  auto here = std::async(std::launch::async, [this] { return sync(); });
  // Polls every 10 ms, up to 500 times (five seconds), until the request for options.txt reaches
  // the server. That arrival is the sign that this run holds the instance and has its backup in
  // place.
  for (int i = 0; i < 500 && server.count("/files/options.txt") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.count("/files/options.txt"), 1u);
  // The tool starts while the first sync still sits in the download, so it has to wait for that
  // run before doing its own work.
  Printed there = invoke("sync_server_profile", R"({"profileId":"survie"})");
  auto synced = here.get();
  EXPECT_TRUE(synced.ok()) << synced.error();
  EXPECT_TRUE(there.out.starts_with("OK {")) << there.out;
  // Each run in turn put the player's options back over the pack's, and neither left its backup
  // behind.
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_FALSE(fs::exists(dir.parent_path() / ".pellux-personal-backup"));
  // The second process said that it waited, once, before its own work.
  const std::string waiting = event("server-pack", 0, 1, "En attente d'une autre synchronisation en cours…");
  ASSERT_FALSE(there.events.empty());
  EXPECT_EQ(there.events.front(), waiting);
  EXPECT_EQ(std::count(there.events.begin(), there.events.end(), waiting), 1);
}

// Two processes syncing a profile that has no instance yet, let go by the catalog at once: one
// makes the instance and the other finds it.
TEST_F(SyncInvoke, TwoProcessesSyncingANewProfileMakeOneInstance) {
  mojang.add_real_version("mojang-version-1.20.1.json");
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  auto gate = std::make_shared<Gate>();
  // The gate holds the catalog reply until both runs have asked for it, so neither can find an
  // instance the other already made.
  serve_catalog(Reply::json(catalog_json({profile})).with_gate(gate));
  auto here = std::async(std::launch::async, [this] { return sync(); });
  auto there = std::async(std::launch::async, [this] { return invoke("sync_server_profile", R"({"profileId":"survie"})"); });
  // Both runs are waiting at the catalog when the gate opens, so they go on together.
  EXPECT_TRUE(gate->wait_arrivals(2));
  gate->open();
  auto synced = here.get();
  EXPECT_TRUE(synced.ok()) << synced.error();
  EXPECT_TRUE(there.get().out.starts_with("OK {"));
  // Exactly one instance exists after both runs.
  auto listed = storage::list_instances_body();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->size(), 1u);
}

}  // namespace
}  // namespace pellux::testing
