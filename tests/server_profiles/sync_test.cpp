// The sync engine against the kit's fake services host, with the install job replaced.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "support/exit_during_transfer.hpp"
#include "support/files.hpp"
#include "support/immutable.hpp"
#include "support/pack_acts.hpp"
#include "server_profiles/personal_files.hpp"
#include "storage/data_folder.hpp"
#include "util/fd_io.hpp"
#include "util/file_lock.hpp"
#include "sync_fixture.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using server_profiles::kPersonalBackupFolderName;

// Tells a file left alone from one rewritten. A rename gives a new inode and a write in place a
// new modification time, so two equal Identity values mean the file was neither replaced nor
// written.
struct Identity {
  ino_t inode;
  std::int64_t mtime_ns;
  bool operator==(const Identity&) const = default;
};
// A failed stat fails the test and yields the zeroed record. The time is in nanoseconds, so tv_sec
// 2 with tv_nsec 5 gives 2000000005.
Identity identity(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The folders kept aside beside a game folder.
std::vector<fs::path> kept_aside(const fs::path& game) {
  // Looks only at the parent folder's direct entries, in directory order, so callers check the
  // count before reading a position.
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(game.parent_path())) {
    if (entry.path().filename().string().starts_with(server_profiles::kOlderBackupPrefix)) kept.push_back(entry.path());
  }
  return kept;
}

// True when any file below root, at any depth, ends with the download suffix, meaning a temporary
// download was neither renamed nor removed.
bool has_download_leftovers(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().ends_with(".pellux-download")) return true;
  }
  return false;
}

// The survie pack: a.jar checked, readme unchecked, opt.jar optional, two removals.
class SurvieSync : public SyncTest {
 protected:
  // The base SetUp runs first because serve_file, serve_manifest and bound_instance use the
  // services host and profile it prepares.
  void SetUp() override {
    SyncTest::SetUp();
    manifest = {{"version", "1.4.0"},
                {"files",
                 {serve_file("mods/a.jar", "pack a.jar"),
                  {{"path", "config/readme"}, {"url", server.url("/files/config/readme")}},
                  {{"path", "mods/opt.jar"}, {"url", server.url("/files/mods/opt.jar")}, {"optional", true}}}},
                {"remove", {"mods/old.jar", "config/gone"}}};
    server.route("GET", "/files/config/readme", Reply::bytes("pack readme"));
    server.route("GET", "/files/mods/opt.jar", Reply::bytes("optional"));
    serve_manifest(manifest);
    instance = bound_instance();
    dir = game(instance);
    // Every player file here must be gone after a sync: one the pack does not name, one that
    // differs from mods/a.jar only in case, one the pack lists only as optional, and two that the
    // manifest removes. options.txt and the saves stay.
    for (const char* name : {"mods/extra.jar", "mods/A.jar", "mods/opt.jar", "mods/old.jar", "config/gone"}) {
      write_file(dir / name, std::string("player ") + name);
    }
    write_file(dir / "options.txt", "fov:90\n");
    write_file(dir / "saves/Monde/level.dat", "world");
  }

  // Kept after SetUp so a test can change the manifest and serve it again.
  nlohmann::json manifest;
  records::MinecraftInstance instance;
  fs::path dir;
};

// A full sync runs the install job once, then the pack steps, sweeps every player mod and records
// the pack version in two places.
TEST_F(SurvieSync, FullSyncSendsTheInstallThenThePackStepsAndLeavesThePackAndThePlayersFiles) {
  // true asks for the full path, so the install's done event comes first among the payloads.
  auto synced = sync(true);
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(synced->sourceProfileVersion, "1.4.0");
  EXPECT_EQ(installs, 1);

  auto got = payloads();
  // Seven events: install done, opening check, two updates, two removals and the pack's done.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], progress_payload("done", 1, 1, "Instance prête."));
  EXPECT_EQ(got[1], progress_payload("server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"));
  // The two updates finish in either order, so their messages are compared sorted, while current
  // still counts 1 then 2 in arrival order.
  std::vector<std::string> updated{got[2]["message"], got[3]["message"]};
  std::sort(updated.begin(), updated.end());
  EXPECT_EQ(updated, (std::vector<std::string>{"Mise à jour config/readme", "Mise à jour mods/a.jar"}));
  EXPECT_EQ(got[2]["current"], 1);
  EXPECT_EQ(got[3]["current"], 2);
  EXPECT_EQ(got[2]["total"], 4);
  EXPECT_EQ(got[4], progress_payload("server-pack", 3, 4, "Suppression mods/old.jar"));
  EXPECT_EQ(got[5], progress_payload("server-pack", 4, 4, "Suppression config/gone"));
  EXPECT_EQ(got[6], progress_payload("done", 1, 1, "Survie est à jour"));

  EXPECT_EQ(read_file(dir / "mods/a.jar"), "pack a.jar");
  EXPECT_EQ(read_file(dir / "config/readme"), "pack readme");
  // The sweep keeps exact pack paths only: `mods/A.jar` would load beside `mods/a.jar`.
  for (const char* gone : {"mods/extra.jar", "mods/A.jar", "mods/opt.jar", "mods/old.jar", "config/gone"}) {
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  }
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(dir / "saves/Monde/level.dat"), "world");
  EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
  // No temporary download is left anywhere in the game folder.
  EXPECT_FALSE(has_download_leftovers(dir));
  auto marker = nlohmann::json::parse(read_file(dir.parent_path() / "server-profile.json"));
  EXPECT_EQ(marker["packVersion"], "1.4.0");
  // The stored instance record carries the pack version as well as the marker file beside the game
  // folder.
  EXPECT_EQ(storage::get_instance(instance.id)->sourceProfileVersion, "1.4.0");
}

// A quick repeat with nothing changed sends only the catalog and manifest requests and replaces no
// file.
TEST_F(SurvieSync, AnUnchangedRepeatAsksForNoFileAndTouchesNone) {
  ASSERT_TRUE(sync().ok());
  // Inode and time are taken after the first sync, so the second sync can be shown to leave both
  // files as they were.
  Identity a = identity(dir / "mods/a.jar");
  Identity readme = identity(dir / "config/readme");
  server.clear_log();
  events.clear();
  ASSERT_TRUE(sync().ok());
  // Two requests in all: the one catalog request and the one manifest request counted below.
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(catalog_requests().size(), 1u);
  EXPECT_EQ(server.count("/packs/survie.json"), 1u);
  EXPECT_EQ(identity(dir / "mods/a.jar"), a);
  EXPECT_EQ(identity(dir / "config/readme"), readme);
  auto got = payloads();
  // Events 1 and 2 report the two listed files as checked rather than updated, in either order.
  ASSERT_EQ(got.size(), 6u);
  std::vector<std::string> checked{got[1]["message"], got[2]["message"]};
  std::sort(checked.begin(), checked.end());
  EXPECT_EQ(checked, (std::vector<std::string>{"Vérifié config/readme", "Vérifié mods/a.jar"}));
  EXPECT_EQ(installs, 0);  // quick mode
}

// With no manifest on the profile, the sync only sends its opening and done events, and the
// player's extra mod is not swept.
TEST_F(SyncTest, WithoutAManifestTheSyncSaysItIsUpToDateAndChangesNoFile) {
  profile["pack"].erase("manifest");
  auto instance = bound_instance();
  write_file(game(instance) / "mods/extra.jar", "mine");
  auto synced = sync();
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(synced->sourceProfileVersion, "1.4.0");
  EXPECT_EQ(payloads(), (std::vector<nlohmann::json>{progress_payload("server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"),
                                                     progress_payload("done", 1, 1, "Survie est à jour")}));
  EXPECT_EQ(read_file(game(instance) / "mods/extra.jar"), "mine");
}

TEST_F(SyncTest, AnExitDuringAPackFileEndsTheSyncWithinTheGraceWithoutTemporaryFiles) {
  // The threadsafe style runs the death test in a freshly started child, so the child does not
  // inherit the parent's running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // All setup happens inside the death-test child, so the routes, the bound instance and the sync
  // posted to the command pool belong to the process that exits.
  auto run = [this] {
    nlohmann::json jar = serve_file("mods/a.jar", "pack a.jar");
    server.route("GET", "/files/mods/a.jar", mid_transfer());
    serve_manifest({{"version", "1.4.0"}, {"files", {jar}}});
    bound_instance();
    exit_during_transfer(
        [] {
          (void)app::command_pool().post([] {
            (void)server_profiles::run_server_profile_sync(app::new_job(server_profiles::kProgressEvent), "survie",
                                                           false, {});
          });
        },
        home.root());
  };
  // The child must exit with code 0; the empty pattern matches any standard-error text.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Each manifest failure gives its own message. The two invalid cases are checked by prefix only,
// since a parse detail follows it.
TEST_F(SyncTest, ManifestFailuresGiveTheirTexts) {
  bound_instance();
  struct Case {
    Reply reply;
    std::string text;
  };
  // An HTTP error status, a JSON object holding only a version, and text that is not JSON.
  std::vector<Case> cases{
      {Reply::status_only(500), "Manifest du pack HTTP 500 Internal Server Error"},
      {Reply::json_text("{\"version\":\"1\"}"), "Manifest pack invalide: "},
      {Reply::json_text("not json"), "Manifest pack invalide: "},
  };
  for (auto& c : cases) {
    server.route("GET", "/packs/survie.json", c.reply);
    auto synced = sync();
    ASSERT_FALSE(synced.ok());
    EXPECT_TRUE(synced.error().starts_with(c.text)) << synced.error();
  }
}

// Every spelling of the game folder as a removal is refused before the run touches anything, and a
// file entry of "." is refused before its URL is requested.
TEST_F(SyncTest, RemoveEntriesThatNameTheGameFolderAreRefusedAndTheWorldStays) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "saves/Monde/level.dat", "world");
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "resourcepacks/mine.zip", "mine");
  // ".", "" and "./" all name the game folder. Each case must leave the world, the options and the
  // resource pack in place, and leave no backup folder.
  for (const std::string entry : {".", "", "./"}) {
    serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}, {"remove", {entry}}});
    auto synced = sync();
    ASSERT_FALSE(synced.ok()) << entry;
    EXPECT_EQ(synced.error(), "Chemin dangereux interdit: " + entry);
    EXPECT_EQ(read_file(dir / "saves/Monde/level.dat"), "world");
    EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
    EXPECT_EQ(read_file(dir / "resourcepacks/mine.zip"), "mine");
    EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
  }
  serve_manifest({{"version", "1.4.0"}, {"files", {{{"path", "."}, {"url", server.url("/x")}}}}});
  auto synced = sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error(), "Chemin dangereux interdit: .");
  // Zero requests to /x shows the path is checked before any download starts.
  EXPECT_EQ(server.count("/x"), 0u);
}

// A download that fails with 500 still ends with the player's files back in place. This holds even
// though the pack lists options.txt, and even for a resource pack three folders deep.
TEST_F(SyncTest, AFailedPackFileStillPutsThePlayersFilesBack) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "resourcepacks/nested/deep/mine.zip", "mine");
  server.route("GET", "/files/broken.jar", Reply::status_only(500));
  serve_manifest({{"version", "1.4.0"},
                  {"files", {{{"path", "mods/broken.jar"}, {"url", server.url("/files/broken.jar")}},
                             serve_file("options.txt", "pack options")}}});
  auto synced = sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error(), "Téléchargement HTTP 500 Internal Server Error — " + server.url("/files/broken.jar"));
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(dir / "resourcepacks/nested/deep/mine.zip"), "mine");
  EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
  // A failed run records no pack version for the instance.
  EXPECT_FALSE(storage::get_instance(instance.id)->sourceProfileVersion.has_value());
}

// A marked backup left by a run that stopped is restored by the next sync, then removed. This
// holds even when the instance keeps no personal files and the profile has no manifest.
TEST_F(SyncTest, ABackupLeftByAnInterruptedSyncComesBackEvenWithoutPreservingOrManifest) {
  profile["pack"].erase("manifest");
  auto instance = bound_instance();
  ASSERT_TRUE(storage::update_instance(instance.id, [](records::MinecraftInstance& i) -> Status {
                i.preservePersonalFiles = false;
                return {};
              }).ok());
  const fs::path dir = game(instance);
  const fs::path backup = dir.parent_path() / kPersonalBackupFolderName;
  write_file(backup / "options.txt", "fov:70\n");
  write_file(backup / "shaderpacks/sub/mine.zip", "shader");
  // The empty marker file is what sets this backup apart from the unmarked one in the test further
  // down, which comes back but is also kept aside.
  write_file(backup / server_profiles::kPersonalBackupMarkerName, "");
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:70\n");
  EXPECT_EQ(read_file(dir / "shaderpacks/sub/mine.zip"), "shader");
  EXPECT_FALSE(fs::exists(backup));
}

// Players lock options.txt so the game stops resetting it; the folder still lets a rename
// replace it, and the file keeps its lock.
TEST_F(SyncTest, ReadOnlyPlayerFilesComeBackLockedSyncAfterSync) {
  // Two rounds show that the restore's own result, locked files included, survives the next sync
  // too.
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  const char* locked[] = {"options.txt", "resourcepacks/Mine.zip"};
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "resourcepacks/Mine.zip", "mine");
  // 0444 leaves each file readable by all and writable by none. The check below masks st_mode with
  // 0777, so only the permission bits are compared.
  for (const char* name : locked) ASSERT_EQ(::chmod((dir / name).c_str(), 0444), 0);
  serve_manifest({{"version", "1.4.0"}, {"files", {serve_file("options.txt", "pack options")}}});
  for (int round = 0; round < 2; ++round) {
    auto synced = sync();
    ASSERT_TRUE(synced.ok()) << synced.error();
    EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
    EXPECT_EQ(read_file(dir / "resourcepacks/Mine.zip"), "mine");
    for (const char* name : locked) {
      struct stat st {};
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0444u) << name << " after sync " << round;
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
  }
}

// A launcher from before the markers left its backup: the player's options come back and the
// backup stays, aside.
TEST_F(SyncTest, ABackupAnOlderLauncherLeftComesBackAndIsKept) {
  // An unmarked backup: its options still win over the pack's, nothing is left under the backup
  // name, and a copy is found under the older-backup prefix.
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "pack options");
  const fs::path backup = dir.parent_path() / kPersonalBackupFolderName;
  write_file(backup / "options.txt", "fov:70\n");
  serve_manifest({{"version", "1.4.0"}, {"files", {serve_file("options.txt", "pack options")}}});
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:70\n");
  EXPECT_FALSE(fs::exists(backup));
  // kept is set from the last matching entry, so with one kept folder it tells whether that folder
  // holds the player's options.
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir.parent_path())) {
    if (entry.path().filename().string().starts_with(server_profiles::kOlderBackupPrefix)) {
      kept = read_file(entry.path() / "options.txt") == "fov:70\n";
    }
  }
  EXPECT_TRUE(kept);
}

// Runs `work` in a forked child whose writes may not grow a file past `limit` bytes; the first
// write past it kills the child, so the kill lands in the middle of the first large copy. True
// when the child died that way.
bool killed_mid_copy(const std::function<void()>& work, rlim_t limit) {
  // The child turns SIGXFSZ into SIGKILL on itself, so only a write past the cap ends it with
  // SIGKILL. A child that finishes calls _exit(0), which skips the exit handlers and test teardown
  // it inherited from the parent.
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction on_limit {};
    // A captureless lambda converts to the plain function pointer that sa_handler needs.
    on_limit.sa_handler = [](int) { ::kill(::getpid(), SIGKILL); };
    ::sigaction(SIGXFSZ, &on_limit, nullptr);
    // Soft and hard limits are both set to limit bytes, so the child cannot raise the cap back.
    rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A clean exit, death by another signal, or a child that never hit the cap all give false.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Some regular file below `root` is a cut copy of `whole`: longer than nothing, shorter than it.
bool holds_cut_copy(const fs::path& root, std::uintmax_t whole) {
  // Needs a size strictly between zero and whole. A copy of the 8 MiB file cut by the 1 MiB cap is
  // at most 1048576 bytes, so it counts.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.file_size() > 0 && entry.file_size() < whole) return true;
  }
  return false;
}

// The player's files go through copies here (where no link can be made, as across file systems),
// the only way a kill can cut one.
class KilledSync : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // With links refused, backup and restore must copy each file, and a copy is what the size cap
    // can cut.
    server_profiles::testing::set_links_refused(true);
    serve_manifest({{"version", "1.4.0"}, {"files", {serve_file("mods/a.jar", "pack a.jar")}}});
    instance = bound_instance();
    dir = game(instance);
    backup = dir.parent_path() / kPersonalBackupFolderName;
    // The letters a to w repeat every 23 bytes, so the content is neither empty nor all zeros.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    write_file(dir / "options.txt", "fov:90\n");
    write_file(dir / "resourcepacks/Big.zip", big);
  }

  // Links are allowed again before the base teardown, so later tests use them.
  void TearDown() override {
    server_profiles::testing::set_links_refused(false);
    SyncTest::TearDown();
  }

  // 8u << 20 is 8388608 bytes, eight times the 1 MiB cap the kills use.
  std::string big = std::string(8u << 20, '\0');
  records::MinecraftInstance instance;
  fs::path dir;
  fs::path backup;
};

TEST_F(KilledSync, ABackupCutShortIsNeverRestoredOverTheOriginals) {
  // The backup is killed while copying Big.zip. The next sync must keep the original whole instead
  // of restoring the cut copy, and must clear the backup.
  ASSERT_TRUE(killed_mid_copy([&] { (void)server_profiles::backup_personal_files(dir, {}); }, 1u << 20));
  ASSERT_TRUE(holds_cut_copy(backup, big.size()));

  ASSERT_TRUE(sync().ok());
  // EXPECT_TRUE on == keeps eight megabytes out of any failure message.
  EXPECT_TRUE(read_file(dir / "resourcepacks/Big.zip") == big);
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(KilledSync, ARestoreCutShortLeavesNoCutFileAndTheNextSyncFinishesIt) {
  // A whole backup plus a note that the pack wrote its own Big.zip leaves the folders as a sync
  // killed after the pack's act would.
  ASSERT_TRUE(server_profiles::backup_personal_files(dir, {}).ok());
  server_profiles::PackActsLog log{backup, dir};
  ASSERT_TRUE(pack_writes(log, "resourcepacks/Big.zip", "the pack's version").ok());
  // The restore is killed while copying Big.zip back. The path still holds the pack's version
  // rather than a cut file, and the next sync completes the restore.
  ASSERT_TRUE(killed_mid_copy([&] { (void)server_profiles::restore_personal_files(dir, backup); }, 1u << 20));
  EXPECT_EQ(read_file(dir / "resourcepacks/Big.zip"), "the pack's version");

  ASSERT_TRUE(sync().ok());
  EXPECT_TRUE(read_file(dir / "resourcepacks/Big.zip") == big);
  EXPECT_FALSE(fs::exists(backup));
}

// Files the pack leaves alone never block a sync: the player locked their folder, a folder and
// its files belong to root (the game once ran with sudo), or the disk has no room for a copy.
TEST_F(SyncTest, PlayersFilesTheSyncCannotRewriteOrCopyDoNotBlockIt) {
  // block makes some player files hard to rewrite or copy; paths it adds to locked stay in it
  // until the inner scope ends.
  struct Case {
    const char* name;
    std::function<void(const fs::path& game, Immutable& locked)> block;
  };
  // Three ways the sync can fail to rewrite or copy player files. The last case sets the copy room
  // to zero, so no copy fits until it is reset.
  const Case cases[] = {
      {"read-only folder",
       [](const fs::path& game, Immutable& locked) {
         // Mode 0555 keeps the folder readable and enterable but lets no entry be added, removed
         // or renamed in it.
         ASSERT_EQ(::chmod((game / "resourcepacks").c_str(), 0555), 0);
         locked.add(game / "resourcepacks");  // what the bits refuse a player, root included
       }},
      {"root's folder and files",
       [](const fs::path& game, Immutable& locked) {
         // Neither linked (protected hard links refuse another owner's file) nor replaced.
         for (const char* folder : {"resourcepacks", "resourcepacks/sub"}) {
           ASSERT_EQ(::chmod((game / folder).c_str(), 0555), 0);
         }
         locked.add(game / "resourcepacks/p.zip");
         locked.add(game / "resourcepacks/sub/q.zip");
         locked.add(game / "resourcepacks/sub");
         locked.add(game / "resourcepacks");
       }},
      {"no room for a copy", [](const fs::path&, Immutable&) { util::testing::set_copy_room(0); }},
  };
  serve_manifest({{"version", "1.4.0"},
                  {"files", {serve_file("options.txt", "pack options"), serve_file("mods/a.jar", "pack a.jar")}}});
  // A 256 KiB resource pack, so a copy of it cannot fit in zero room.
  const std::string pack(256 * 1024, 'p');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    write_file(dir / "options.txt", "fov:90\n");
    write_file(dir / "resourcepacks/p.zip", pack);
    write_file(dir / "resourcepacks/sub/q.zip", "q");
    write_file(dir / "shaderpacks/s.zip", "shader");
    {
      // Lives in the inner scope, so it is gone before the folder modes are put back and the
      // instance is deleted.
      Immutable locked;
      c.block(dir, locked);
      // Two rounds, so the second sync meets whatever the first one left.
      for (int round = 0; round < 2; ++round) {
        auto synced = sync();
        EXPECT_TRUE(synced.ok()) << "sync " << round << ": " << synced.error();
        EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
        EXPECT_TRUE(read_file(dir / "resourcepacks/p.zip") == pack);
        EXPECT_EQ(read_file(dir / "resourcepacks/sub/q.zip"), "q");
        EXPECT_EQ(read_file(dir / "shaderpacks/s.zip"), "shader");
        EXPECT_EQ(read_file(dir / "mods/a.jar"), "pack a.jar");
        EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
      }
      // The copy room is reset inside each case, so later cases and tests copy normally.
      util::testing::set_copy_room(std::nullopt);
    }
    // The folders need write permission again before the instance body can be deleted.
    for (const char* folder : {"resourcepacks", "resourcepacks/sub"}) ::chmod((dir / folder).c_str(), 0755);
    // Each case gets a fresh instance and deletes it at the end, so the next case starts from
    // none.
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// Until `message` is among the run's events (false after ten seconds).
bool saw_message(EventRecorder& events, const std::string& message) {
  // Polls every 10 ms, 1000 times, and rereads all payloads each time, so a message sent at any
  // point before the check counts.
  for (int i = 0; i < 1000; ++i) {
    for (const auto& payload : events.payloads()) {
      if (payload.value("message", "") == message) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Changes made once the backup stands, while the pack's slow file is held: each stays as the player
// left it, and the backup's copy it would have been replaced by is kept aside.
TEST_F(SyncTest, WhatThePlayerChangesDuringASyncStaysAndTheOldCopyIsKeptAside) {
  const std::string before = "fov:90\nresourcePacks:[]\n";
  struct Case {
    const char* name;
    bool pack_options;  // the pack writes options.txt before the change
    std::function<void(const fs::path& game)> change;
    fs::path changed;
    std::optional<std::string> now;  // none: absent
    // The backup's content for that path, expected in the single folder kept aside.
    std::string kept;
  };
  const std::string enabled = "fov:90\nresourcePacks:[\"file/p.zip\"]\n";
  const Case cases[] = {
      {"a pack enabled (options.txt rewritten by rename)", false,
       [&](const fs::path& game) { replace_file(game / "options.txt", enabled); }, "options.txt", enabled, before},
      {"a new p.zip dropped in (written beside, then renamed)", false,
       [](const fs::path& game) { replace_file(game / "resourcepacks/p.zip", "new p"); }, "resourcepacks/p.zip",
       "new p", "old p"},
      {"a pack deleted", false, [](const fs::path& game) { fs::remove(game / "resourcepacks/q.zip"); },
       "resourcepacks/q.zip", std::nullopt, "q"},
      {"options.txt replaced after the pack wrote it", true,
       [](const fs::path& game) { replace_file(game / "options.txt", "imported"); }, "options.txt", "imported",
       before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    write_file(dir / "options.txt", before);
    write_file(dir / "resourcepacks/p.zip", "old p");
    write_file(dir / "resourcepacks/q.zip", "q");
    nlohmann::json files = {serve_file("mods/a.jar", "pack a.jar")};
    if (c.pack_options) files.push_back(serve_file("options.txt", "pack options"));
    // The gate holds the a.jar download, so the change lands while the run is inside it.
    auto slow = std::make_shared<Gate>();
    server.route("GET", "/files/mods/a.jar", Reply::bytes("pack a.jar").with_gate(slow));
    serve_manifest({{"version", "1.4.0"}, {"files", files}});
    events.clear();

    auto running = std::async(std::launch::async, [this] { return sync(); });
    ASSERT_TRUE(slow->wait_arrivals(1));  // the backup stands
    // When the pack also writes options.txt, the change waits for that update's event, so it lands
    // after the pack's write.
    if (c.pack_options) {
      ASSERT_TRUE(saw_message(events, "Mise à jour options.txt"));
    }
    c.change(dir);
    slow->open();
    auto synced = running.get();
    EXPECT_TRUE(synced.ok()) << synced.error();

    if (c.now) {
      EXPECT_EQ(read_file(dir / c.changed), *c.now);
    } else {
      // symlink_status, so a link left at the path would still count as present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.changed)));
    }
    const auto aside = kept_aside(dir);
    // Exactly one folder is kept aside, since each case starts with a new instance and deletes it
    // at the end.
    EXPECT_EQ(aside.size(), 1u);
    if (aside.size() == 1) {
      EXPECT_EQ(read_file(aside[0] / c.changed), c.kept);
    }
    EXPECT_EQ(read_file(dir / "mods/a.jar"), "pack a.jar");
    EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// A manifest that names the player's deep pack folder for removal thousands of times, its
// notes would weigh past their ceiling: the path is noted once and the pack comes back.
TEST_F(SyncTest, AManifestRepeatingARemovalNotesItOnceAndThePlayersPacksComeBack) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  fs::path deep = "resourcepacks";
  // Fifteen names of 250 characters each, every name under the common 255-byte limit, give a path
  // of 13 + 15 × 251 = 3778 characters.
  for (int i = 0; i < 15; ++i) deep /= std::string(250, static_cast<char>('a' + i));
  write_file(dir / deep / "mine.zip", "mine");
  write_file(dir / "resourcepacks/top.zip", "top");
  nlohmann::json remove = nlohmann::json::array();
  // 3600 copies of that path would come to 3778 × 3600 = 13600800 characters of notes if each one
  // were noted.
  for (int i = 0; i < 3600; ++i) remove.push_back(deep.generic_string());
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}, {"remove", remove}});
  auto synced = sync();
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(read_file(dir / deep / "mine.zip"), "mine");
  EXPECT_EQ(read_file(dir / "resourcepacks/top.zip"), "top");
  EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
  // Nothing is kept aside, because no write competed with the restore.
  EXPECT_TRUE(kept_aside(dir).empty());
}

// The pack removes the player's folder; the sync is held where its restore puts the pack back
// there, the game makes the folder again and saves into it, then the sync goes on: the save
// stands, the pack from before the sync is kept aside.
TEST_F(SyncTest, ASaveMadeWhereTheRestorePutsAFileBackStands) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "resourcepacks/sub/mine.zip", "before the sync");
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}, {"remove", {"resourcepacks/sub"}}});
  bool saved = false;
  // The hook fires at named points inside the sync. At the first "put-back" it recreates the
  // folder and saves into it, as the game would; the flag stops it from acting twice.
  server_profiles::testing::set_checkpoint([&](std::string_view point) {
    if (point != "put-back" || saved) return;
    fs::create_directories(dir / "resourcepacks/sub");
    write_file(dir / "resourcepacks/sub/mine.zip", "saved meanwhile");
    saved = true;
  });
  ::testing::internal::CaptureStderr();
  // Standard error is captured only to keep the run's messages out of the test log.
  auto synced = sync();
  ::testing::internal::GetCapturedStderr();
  // The hook is cleared before any assertion can return, so no later test sees it.
  server_profiles::testing::set_checkpoint({});
  ASSERT_TRUE(synced.ok()) << synced.error();
  ASSERT_TRUE(saved);
  EXPECT_EQ(read_file(dir / "resourcepacks/sub/mine.zip"), "saved meanwhile");
  const auto aside = kept_aside(dir);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "resourcepacks/sub/mine.zip"), "before the sync");
  EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
}

// A killed sync's backup whose notes are a folder: the next sync restores it without them.
TEST_F(SyncTest, ALeftBackupWhoseNotesAreAFolderComesBackWithoutBlockingTheSync) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  const fs::path backup = dir.parent_path() / kPersonalBackupFolderName;
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "resourcepacks/p.zip", "mine");
  // A real backup plus a note that the pack removed resourcepacks, as a killed sync leaves them.
  ASSERT_TRUE(server_profiles::backup_personal_files(dir, {}).ok());
  {
    server_profiles::PackActsLog log{backup, dir};
    ASSERT_TRUE(pack_removes(log, "resourcepacks").ok());
  }
  // The notes file is replaced by a folder with content, so it cannot be read as notes.
  fs::remove(backup / server_profiles::kPackActsName);
  fs::create_directories(backup / server_profiles::kPackActsName / "inside");
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  // The first round restores the backup, and the second shows that nothing is left to block a run.
  for (int round = 0; round < 2; ++round) {
    ::testing::internal::CaptureStderr();
    auto synced = sync();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(synced.ok()) << "sync " << round << ": " << synced.error();
    EXPECT_EQ(read_file(dir / "resourcepacks/p.zip"), "mine");
    EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
    EXPECT_FALSE(fs::exists(backup));
  }
}

// A restore that fails at the end of a sync (a folder stands where a kept file goes back, and
// the notes cannot be read) keeps what is left of the backup aside, where the player finds it:
// the next sync is not stopped by it.
TEST_F(SyncTest, ARestoreThatFailsKeepsTheBackupAsideAndBlocksNoLaterSync) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  const fs::path backup = dir.parent_path() / kPersonalBackupFolderName;
  write_file(dir / "resourcepacks/p.zip", "mine");
  nlohmann::json mod = serve_file("mods/a.jar", "pack a.jar");
  auto slow = std::make_shared<Gate>();
  server.route("GET", "/files/mods/a.jar", Reply::bytes("pack a.jar").with_gate(slow));
  serve_manifest({{"version", "1.4.0"}, {"files", {mod}}});
  // The sync is held at the a.jar download with its backup in place.
  auto running = std::async(std::launch::async, [this] { return sync(); });
  ASSERT_TRUE(slow->wait_arrivals(1));  // the backup stands
  // The notes become unreadable and a folder takes the place where p.zip goes back, so the restore
  // cannot finish.
  fs::remove(backup / server_profiles::kPackActsName);
  fs::create_directories(backup / server_profiles::kPackActsName / "inside");
  fs::remove(dir / "resourcepacks/p.zip");
  fs::create_directories(dir / "resourcepacks/p.zip/theirs");
  slow->open();
  ::testing::internal::CaptureStderr();
  auto failed = running.get();
  ::testing::internal::GetCapturedStderr();
  // The run fails, yet the backup name is free and the backup's content sits in the single
  // kept-aside folder.
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(fs::exists(backup));
  const auto aside = kept_aside(dir);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "resourcepacks/p.zip"), "mine");
  slow->open();
  // A later sync of the same instance goes through.
  auto synced = sync();
  EXPECT_TRUE(synced.ok()) << synced.error();
}

// What the player, an editor or a running game writes once the backup stands and before the
// pack's own act on that path (options the pack replaces, packs in a folder the pack removes) is
// kept aside with the restore's other kept files; the restore brings the pre-sync files back.
TEST_F(SyncTest, APlayersWriteBeforeThePacksActOnThatPathIsKeptAside) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "resourcepacks/sub/a.zip", "a");
  write_file(dir / "resourcepacks/keep.zip", "keep");
  auto slow = std::make_shared<Gate>();
  nlohmann::json options = serve_file("options.txt", "pack options");
  server.route("GET", "/files/options.txt", Reply::bytes("pack options").with_gate(slow));
  serve_manifest({{"version", "1.4.0"}, {"files", {options}}, {"remove", {"resourcepacks/sub"}}});
  auto running = std::async(std::launch::async, [this] { return sync(); });
  ASSERT_TRUE(slow->wait_arrivals(1));  // the backup stands, the pack's options on their way
  // These writes come after the backup and before the pack's options land and its removal runs.
  replace_file(dir / "options.txt", "fov:70\nsaved by the game\n");
  replace_file(dir / "resourcepacks/sub/a.zip", "a, edited");
  write_file(dir / "resourcepacks/sub/new.zip", "new");
  slow->open();
  ::testing::internal::CaptureStderr();
  auto synced = running.get();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced.ok()) << synced.error();
  // The restore brings back the pre-sync files, and the player's writes made in between go aside.
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(dir / "resourcepacks/sub/a.zip"), "a");
  EXPECT_EQ(read_file(dir / "resourcepacks/keep.zip"), "keep");
  // new.zip was made only during the run, so it is absent after the restore and found aside.
  EXPECT_FALSE(fs::exists(dir / "resourcepacks/sub/new.zip"));
  const auto aside = kept_aside(dir);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "options.txt"), "fov:70\nsaved by the game\n");
  EXPECT_EQ(read_file(aside[0] / "resourcepacks/sub/a.zip"), "a, edited");
  EXPECT_EQ(read_file(aside[0] / "resourcepacks/sub/new.zip"), "new");
  EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
}

// Whatever stands where the backup goes (a file, a link) is no backup of ours: it is kept aside
// and the sync goes through, whether it keeps the player's files or not.
TEST_F(SyncTest, AFileOrLinkWhereTheBackupGoesIsKeptAsideAndTheSyncGoesThrough) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> make;
    std::function<void(const fs::path& kept)> check;
  };
  const Case cases[] = {
      {"file", [](const fs::path& at) { write_file(at, "not a folder"); },
       [](const fs::path& kept) { EXPECT_EQ(read_file(kept), "not a folder"); }},
      {"link to a folder",
       [this](const fs::path& at) {
         fs::create_directories(home.root() / "elsewhere");
         fs::create_directory_symlink(home.root() / "elsewhere", at);
       },
       [this](const fs::path& kept) { EXPECT_EQ(fs::read_symlink(kept), home.root() / "elsewhere"); }},
      {"dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
       [](const fs::path& kept) { EXPECT_EQ(fs::read_symlink(kept), "nowhere"); }},
  };
  serve_manifest({{"version", "1.4.0"}, {"files", {serve_file("options.txt", "pack options")}}});
  for (const Case& c : cases) {
    // Each kind of entry is tried once with personal files kept and once without.
    for (bool preserve : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (preserve ? ", files kept" : ", files not kept"));
      auto instance = bound_instance();
      ASSERT_TRUE(storage::update_instance(instance.id, [&](records::MinecraftInstance& i) -> Status {
                    i.preservePersonalFiles = preserve;
                    return {};
                  }).ok());
      const fs::path dir = game(instance);
      write_file(dir / "options.txt", "fov:90\n");
      // The entry sits exactly at the backup's name before the run starts.
      c.make(dir.parent_path() / kPersonalBackupFolderName);
      ::testing::internal::CaptureStderr();
      auto synced = sync();
      ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(synced.ok()) << synced.error();
      // With files kept, the player's options win; otherwise the pack's options stay.
      EXPECT_EQ(read_file(dir / "options.txt"), preserve ? "fov:90\n" : "pack options");
      // symlink_status, so a link left at the name would still count.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.parent_path() / kPersonalBackupFolderName)));
      const auto aside = kept_aside(dir);
      EXPECT_EQ(aside.size(), 1u);
      if (aside.size() == 1) {
        c.check(aside[0]);
      }
      ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
    }
  }
}

// Lock files of an older version that nobody may open (read-only, another owner's) keep no run
// out: the locks are taken on the folders themselves.
TEST_F(SyncTest, AnOldLockFileNobodyCanOpenKeepsNoSyncOut) {
  auto instance = bound_instance();
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  // One lock file beside the game folder and one in the data folder, each made read-only and added
  // to locked.
  const fs::path locks[] = {game(instance).parent_path() / ".server-sync.lock",
                            storage::ensure_data_dir().value() / ".server-profiles.lock"};
  Immutable locked;
  for (const fs::path& lock : locks) {
    write_file(lock, "");
    ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
    locked.add(lock);  // what the bits or another owner refuse a player, root included
  }
  // The run still succeeds, since the locks are taken on folders and these files are never opened.
  auto synced = sync();
  EXPECT_TRUE(synced.ok()) << synced.error();
}

// A run that waits for another holder of its instance's lock says so while it waits, once.
TEST_F(SyncTest, ARunThatWaitsForAnotherRunOfItsInstanceSaysSo) {
  const std::string waiting = "En attente d'une autre synchronisation en cours…";
  auto instance = bound_instance();
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  // Holds the instance's lock from this process, as another run would.
  auto held = util::lock_folder_across_processes(game(instance).parent_path(), {});
  ASSERT_TRUE(held.ok()) << held.error();
  auto running = std::async(std::launch::async, [this] { return sync(); });
  EXPECT_TRUE(saw_message(events, waiting));
  // The run is still waiting after its message, so the message was sent while the lock was held.
  EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Releasing the lock lets the waiting run go on.
  held->reset();
  auto synced = running.get();
  ASSERT_TRUE(synced.ok()) << synced.error();
  auto got = payloads();
  ASSERT_FALSE(got.empty());
  // The waiting message is the first event and appears exactly once.
  EXPECT_EQ(got.front(), progress_payload("server-pack", 0, 1, waiting));
  EXPECT_EQ(std::count(got.begin(), got.end(), got.front()), 1);
}

// The player's options.txt and optionsof.txt win over a pack file and a removal entry. A pack file
// that differs from the player's Pack.zip only by case is still written.
TEST_F(SyncTest, PlayersOptionsWinOverAPackFileAndARemoveEntry) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "fov:90\n");
  write_file(dir / "optionsof.txt", "of\n");
  write_file(dir / "resourcepacks/Pack.zip", "old pack");
  // serve_file's third argument names the served file under /files/, here rp, as the d1 and d2
  // counts below bear out.
  serve_manifest({{"version", "1.4.0"},
                  {"files", {serve_file("options.txt", "pack options"), serve_file("resourcepacks/pack.zip", "pack rp", "rp")}},
                  {"remove", {"optionsof.txt"}}});
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(read_file(dir / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(dir / "optionsof.txt"), "of\n");
  EXPECT_EQ(read_file(dir / "resourcepacks/pack.zip"), "pack rp");
}

// Two spellings of one target: the last entry supersedes the first, which is never fetched.
TEST_F(SyncTest, EntriesWithOneTargetGiveWayToTheLastAndOnlyItIsFetched) {
  auto instance = bound_instance();
  nlohmann::json first = serve_file("mods/d.jar", "first", "d1");
  // The backslash spelling names the same target as mods/d.jar, and as the later entry it wins.
  nlohmann::json second = serve_file("mods\\d.jar", "second!", "d2");
  serve_manifest({{"version", "1.4.0"}, {"files", {first, second}}});
  auto synced = sync();
  ASSERT_TRUE(synced.ok()) << synced.error();
  // d1 is never requested.
  EXPECT_EQ(server.count("/files/d1"), 0u);
  EXPECT_EQ(server.count("/files/d2"), 1u);
  EXPECT_EQ(read_file(game(instance) / "mods/d.jar"), "second!");
  auto got = payloads();
  // Three events: opening, the one update and done. The update's message keeps the winning entry's
  // spelling.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], progress_payload("server-pack", 1, 1, "Mise à jour mods\\d.jar"));
}

// A pack file whose name is another entry's target plus the download suffix keeps its content, so
// the download of mods/a.jar never writes through that name.
TEST_F(SyncTest, ATemporaryNameThatIsAnotherEntrysTargetIsNotShared) {
  auto instance = bound_instance();
  serve_manifest({{"version", "1.4.0"},
                  {"files", {serve_file("mods/a.jar.pellux-download", "kept"), serve_file("mods/a.jar", "jar")}}});
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(read_file(game(instance) / "mods/a.jar.pellux-download"), "kept");
  EXPECT_EQ(read_file(game(instance) / "mods/a.jar"), "jar");
}

TEST_F(SyncTest, AtMostFourFilesAtOnceAndEveryFileRunsToItsEnd) {
  auto instance = bound_instance();
  nlohmann::json files = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    std::string name = "mods/m" + std::to_string(i) + ".jar";
    // Each reply takes 60 ms, so several downloads overlap and the peak can be measured.
    server.route("GET", "/files/" + name, Reply::bytes("mod " + name).with_delay(std::chrono::milliseconds(60)));
    files.push_back({{"path", name}, {"url", server.url("/files/" + name)}});
  }
  // Replacing m3's route makes that one file fail with 404.
  server.route("GET", "/files/mods/m3.jar", Reply::status_only(404));
  serve_manifest({{"version", "1.4.0"}, {"files", files}});
  // Counting of requests in flight starts anew just before the sync.
  server.reset_peak();
  auto synced = sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error(), "Téléchargement HTTP 404 Not Found — " + server.url("/files/mods/m3.jar"));
  // Between two and four at once: never more than four, and the downloads do overlap.
  EXPECT_LE(server.peak_in_flight(), 4);
  EXPECT_GE(server.peak_in_flight(), 2);
  for (int i = 0; i < 10; ++i) {
    // Every other file is still fetched and written, so one failure does not cut the others short.
    EXPECT_EQ(fs::exists(game(instance) / ("mods/m" + std::to_string(i) + ".jar")), i != 3) << i;
  }
  auto got = payloads();
  ASSERT_EQ(got.size(), 10u);  // the opening event and nine files, no "done"
  // current counts finished files from 1 to 9, one per event, in order.
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i]["current"], i);
}

TEST_F(SyncTest, OfTwoFailuresTheOneThatEndsFirstGivesTheText) {
  bound_instance();
  // The 404 comes only after 400 ms and the 500 at once, so the 500 ends first and its text wins,
  // though its entry is listed second.
  server.route("GET", "/slow", Reply::status_only(404).with_delay(std::chrono::milliseconds(400)));
  server.route("GET", "/fast", Reply::status_only(500));
  serve_manifest({{"version", "1.4.0"},
                  {"files", {{{"path", "mods/slow.jar"}, {"url", server.url("/slow")}},
                             {{"path", "mods/fast.jar"}, {"url", server.url("/fast")}}}}});
  auto synced = sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error(), "Téléchargement HTTP 500 Internal Server Error — " + server.url("/fast"));
}

TEST_F(SyncTest, TwoSyncsOfOneProfileRunOneAfterTheOther) {
  bound_instance();
  auto gate = std::make_shared<Gate>();
  // The gate holds the manifest reply.
  server.route("GET", "/packs/survie.json",
               Reply::json({{"version", "1.4.0"}, {"files", nlohmann::json::array()}}).with_gate(gate));
  auto first = std::async(std::launch::async, [this] { return sync(); });
  // The first run has reached the manifest, so it holds the instance.
  ASSERT_TRUE(gate->wait_arrivals(1));
  auto second = std::async(std::launch::async, [this] { return sync(); });
  // The second run waits for the first, and says so: it does not reach the manifest while the
  // first holds it.
  const std::string waiting = "En attente d'une autre synchronisation en cours…";
  EXPECT_TRUE(saw_message(events, waiting));
  // No second manifest request within 500 ms shows that the second run has not got past the wait.
  EXPECT_FALSE(gate->wait_arrivals(2, std::chrono::milliseconds(500)));
  // Only one catalog request so far: the second run waits before it even asks for the catalog.
  EXPECT_EQ(catalog_requests().size(), 1u);
  gate->open();
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());
  // Two catalog requests once both runs are done.
  EXPECT_EQ(catalog_requests().size(), 2u);
  const auto got = payloads();
  // The waiting message appears once across both runs.
  EXPECT_EQ(std::count(got.begin(), got.end(), progress_payload("server-pack", 0, 1, waiting)), 1);
}

TEST_F(SyncTest, RepairOpensWithItsEventEvenForAProfileTheKeysDoNotOpen) {
  // The test's keys do not open "ghost". The repair still sends its opening event, and the install
  // is never called.
  auto repaired = server_profiles::repair_server_profile_task(job(), "ghost", fake_install());
  ASSERT_FALSE(repaired.ok());
  EXPECT_EQ(repaired.error(), "Ce profil nécessite une clé d'accès valide.");
  EXPECT_EQ(payloads(), std::vector<nlohmann::json>{progress_payload("repair", 0, 1, "Vérification complète du profil…")});
  EXPECT_EQ(installs, 0);
}

TEST_F(SyncTest, TheLaunchFollowsAQuickSyncAndNeverAFailedOne) {
  bound_instance();
  std::vector<std::optional<std::string>> launched;
  // The launch checks that the synced version reached the instance and records the account. It
  // returns pid 4242, or a missing-account error for any account other than "known".
  server_profiles::LaunchGame launch = [&](const records::MinecraftInstance& instance,
                                           const std::optional<std::string>& account) -> Result<std::uint32_t> {
    EXPECT_EQ(instance.sourceProfileVersion, "1.4.0");
    launched.push_back(account);
    if (account && *account != "known") return fail("Compte Minecraft introuvable.");
    return 4242u;
  };
  server.route("GET", "/packs/survie.json", Reply::status_only(500));
  // The manifest answers 500, so the launch is never called.
  auto failed = server_profiles::sync_and_launch_server_profile(job(), "survie", std::nullopt, launch);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Manifest du pack HTTP 500 Internal Server Error");
  EXPECT_TRUE(launched.empty());

  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  // A quick sync, then a launch with no account; the pid is the one the launch returned.
  auto started = server_profiles::sync_and_launch_server_profile(job(), "survie", std::nullopt, launch);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started->pid, 4242u);
  server.clear_log();
  // The account "nobody" fails in the launch step, after the sync has fetched the manifest once.
  auto unknown = server_profiles::sync_and_launch_server_profile(job(), "survie", std::string("nobody"), launch);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Compte Minecraft introuvable.");
  EXPECT_EQ(server.count("/packs/survie.json"), 1u);  // the sync ran first
  // The launch was called for the good sync and for the unknown account, never for the failed
  // sync.
  EXPECT_EQ(launched, (std::vector<std::optional<std::string>>{std::nullopt, std::string("nobody")}));
  // No install ran, so no install done event appears among the payloads.
  for (const auto& payload : payloads()) EXPECT_NE(payload["message"], "Instance prête.");
  EXPECT_EQ(installs, 0);
}

}  // namespace
}  // namespace pellux::testing
