// The player's files while a sync's pack removes or replaces them: saves made meanwhile, a sync
// killed inside the pack's act, and the failures of these steps named.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "server_profiles/personal_files.hpp"
#include "support/files.hpp"
#include "support/immutable.hpp"
#include "support/pack_acts.hpp"
#include "support/private_mounts.hpp"
#include "sync_fixture.hpp"
#include "util/fs/atomic_file.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using server_profiles::kOlderBackupPrefix;
using server_profiles::kPersonalBackupFolderName;

std::vector<fs::path> kept_aside(const fs::path& game) {
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(game.parent_path())) {
    if (entry.path().filename().string().starts_with(kOlderBackupPrefix)) kept.push_back(entry.path());
  }
  return kept;
}

// Every regular file below `root` by its name, with its bytes (names are unique where used).
std::map<std::string, std::string> files_by_name(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      found[entry.path().filename().string()] = read_file(entry.path());
    }
  }
  return found;
}

// A save as a game writes it: a new file in its folder, which must be there.
bool save(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

// The game saving a new file into `folder` every 20 ms until stopped.
struct GameSaves {
  std::atomic<bool> ended{false};
  std::vector<std::string> saved;  // the saves the file system took
  std::thread thread;

  explicit GameSaves(const fs::path& folder)
      : thread([this, folder] {
          for (int i = 0; !ended; ++i) {
            const std::string name = "save-" + std::to_string(i) + ".txt";
            if (save(folder / name, "save " + std::to_string(i))) saved.push_back(name);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~GameSaves() { stop(); }
  void stop() {
    ended = true;
    if (thread.joinable()) thread.join();
  }
  // How many of the saves `found` (file name → bytes) lacks or holds otherwise.
  std::size_t lost_in(const std::map<std::string, std::string>& found) const {
    std::size_t lost = 0;
    for (const std::string& name : saved) {
      auto it = found.find(name);
      if (it == found.end() || it->second != "save " + name.substr(5, name.size() - 9)) ++lost;
    }
    return lost;
  }
};

// An unzipped shader pack of `count` small files in twenty folders.
void place_shader_files(const fs::path& root, std::size_t count) {
  for (int d = 0; d < 20; ++d) fs::create_directories(root / ("dir" + std::to_string(d)));
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(save(root / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".glsl"),
                     "shader " + std::to_string(i)));
  }
}

// The pack removes the player's unzipped shader pack while the game saves a new file into it
// every 20 ms, from the pack's last download to the sync's end: every save the file system took
// is found afterwards, in the game folder or in the folder kept aside, and the pack's files from
// before the sync are back. (100,000 files: bench/server_pack_sync --removed.)
TEST_F(SyncTest, EverySaveMadeWhileThePackRemovesAFolderIsFound) {
  for (const std::size_t count : {std::size_t{5000}}) {
    SCOPED_TRACE(count);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    const fs::path extracted = dir / "shaderpacks/extracted";
    place_shader_files(extracted, count);
    auto last = std::make_shared<Gate>();
    nlohmann::json mod = serve_file("mods/a.jar", "pack a.jar");
    server.route("GET", "/files/mods/a.jar", Reply::bytes("pack a.jar").with_gate(last));
    serve_manifest({{"version", "1.4.0"}, {"files", {mod}}, {"remove", {"shaderpacks/extracted"}}});

    auto running = std::async(std::launch::async, [this] { return sync(); });
    ASSERT_TRUE(last->wait_arrivals(1));
    GameSaves saves(extracted);
    last->open();
    ::testing::internal::CaptureStderr();
    auto synced = running.get();
    ::testing::internal::GetCapturedStderr();
    saves.stop();
    ASSERT_TRUE(synced.ok()) << synced.error();

    const auto found = files_by_name(dir.parent_path());
    EXPECT_FALSE(saves.saved.empty());
    const std::size_t lost = saves.lost_in(found);
    EXPECT_EQ(lost, 0u) << "of " << saves.saved.size() << " saves";
    for (std::size_t i : {std::size_t{0}, count / 2, count - 1}) {
      EXPECT_EQ(read_file(extracted / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".glsl")),
                "shader " + std::to_string(i));
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / kPersonalBackupFolderName));
    for (const fs::path& aside : kept_aside(dir)) fs::remove_all(aside);
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// The same with a file system mounted at the removed folder's parent (a shader folder shared
// between instances) or at the folder itself (an in-memory one), so the folder cannot leave its
// file system whole: still every save the file system took is found afterwards. The sync runs in
// a child with a mount namespace of its own, where the tmpfs is mounted; skipped where none can be
// made (not root).
TEST_F(SyncTest, EverySaveMadeWhileThePackRemovesAFolderOnAMountIsFound) {
  struct Case {
    const char* name;
    fs::path mounted;
  };
  const Case cases[] = {{"a file system at the folder's parent", "shaderpacks"},
                        {"a file system at the folder itself", "shaderpacks/extracted"}};
  const std::size_t count = 5000;
  nlohmann::json mod = serve_file("mods/a.jar", "pack a.jar");
  serve_manifest({{"version", "1.4.0"}, {"files", {mod}}, {"remove", {"shaderpacks/extracted"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    const fs::path extracted = dir / "shaderpacks/extracted";
    const ChildReport report = in_private_mounts([&]() -> std::string {
      if (std::string why = mount_tmpfs(dir / c.mounted); !why.empty()) return "no tmpfs: " + why;
      // The backup on a tmpfs of its own too: its 5,000 copies (no link across file systems) then
      // cost no flush to the disk each.
      if (std::string why = mount_tmpfs(dir.parent_path() / kPersonalBackupFolderName); !why.empty()) {
        return "no tmpfs: " + why;
      }
      place_shader_files(extracted, count);
      GameSaves saves(extracted);
      ::testing::internal::CaptureStderr();
      auto synced = sync();
      ::testing::internal::GetCapturedStderr();
      saves.stop();
      if (!synced.ok()) return "sync failed: " + synced.error();
      const auto found = files_by_name(dir.parent_path());
      const std::size_t lost = saves.lost_in(found);
      std::string back = "shaders back";
      for (std::size_t i : {std::size_t{0}, count / 2, count - 1}) {
        const fs::path shader = extracted / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".glsl");
        if (!fs::exists(shader) || read_file(shader) != "shader " + std::to_string(i)) back = "shaders not back";
      }
      return "lost " + std::to_string(lost) + " of " + std::to_string(saves.saved.size()) + " saves, " + back;
    });
    if (!report.ran) GTEST_SKIP() << "no file system can be mounted here: " << report.text;
    std::size_t lost = 0, saves = 0;
    ASSERT_EQ(std::sscanf(report.text.c_str(), "lost %zu of %zu saves", &lost, &saves), 2) << report.text;
    EXPECT_GT(saves, 0u);
    EXPECT_EQ(report.text, "lost 0 of " + std::to_string(saves) + " saves, shaders back");
    for (const fs::path& aside : kept_aside(dir)) fs::remove_all(aside);
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

// Runs `work` in a child process whose standard error is a pipe nobody reads: the first line it
// logs (that a file of the player's went aside) ends it there, as a kill would. True when it
// ended so.
bool killed_at_first_log_line(const std::function<Status()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(2);
    ::close(ends[0]);
    ::dup2(ends[1], STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    (void)work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
}

// A sync killed once the player's latest file went aside and before the pack's act on its path
// (options the pack replaces, a shader in a folder it removes): the next sync leaves no place
// empty. The original goes back, as after a whole run, and the latest stays aside.
TEST_F(SyncTest, AKillBetweenThePutAsideAndThePacksActLeavesNoPlaceEmpty) {
  struct Case {
    const char* name;
    fs::path changed;
    std::function<Status(server_profiles::PackActsLog&)> act;
  };
  const Case cases[] = {
      {"options the pack replaces", "options.txt",
       [](server_profiles::PackActsLog& log) { return pack_writes(log, "options.txt", "pack options"); }},
      {"a shader in a folder the pack removes", "shaderpacks/extracted/final.fsh",
       [](server_profiles::PackActsLog& log) { return pack_removes(log, "shaderpacks/extracted"); }},
  };
  serve_manifest({{"version", "1.4.0"}, {"files", nlohmann::json::array()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    write_file(dir / "options.txt", "original");
    write_file(dir / "shaderpacks/extracted/final.fsh", "original");
    write_file(dir / "shaderpacks/extracted/other.fsh", "other");
    ASSERT_TRUE(killed_at_first_log_line([&]() -> Status {
      PELLUX_TRY(auto backup, server_profiles::backup_personal_files(dir, {}));
      PELLUX_CHECK(util::replace_player_file(dir / c.changed, "latest"));
      server_profiles::PackActsLog log{backup, dir};
      return c.act(log);
    }));

    ::testing::internal::CaptureStderr();
    auto synced = sync();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(synced.ok()) << synced.error();
    const bool filled = fs::exists(dir / c.changed);
    EXPECT_TRUE(filled) << "the place is left empty";
    if (filled) {
      EXPECT_EQ(read_file(dir / c.changed), "original");
    }
    EXPECT_EQ(read_file(dir / "shaderpacks/extracted/other.fsh"), "other");
    const auto aside = kept_aside(dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0] / c.changed), "latest");
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
    fs::remove_all(aside[0]);
  }
}

// Both copies of options.txt end aside (the player's save went aside before the pack's write, and
// the player saved again after it): the one from before the sync says so.
TEST_F(SyncTest, ACopyKeptAsideWhoseNameIsTakenSaysWhatItIs) {
  auto instance = bound_instance();
  const fs::path dir = game(instance);
  write_file(dir / "options.txt", "original");
  auto options_gate = std::make_shared<Gate>();
  auto mod_gate = std::make_shared<Gate>();
  nlohmann::json options = serve_file("options.txt", "pack options");
  nlohmann::json mod = serve_file("mods/a.jar", "pack a.jar");
  server.route("GET", "/files/options.txt", Reply::bytes("pack options").with_gate(options_gate));
  server.route("GET", "/files/mods/a.jar", Reply::bytes("pack a.jar").with_gate(mod_gate));
  serve_manifest({{"version", "1.4.0"}, {"files", {options, mod}}});
  auto running = std::async(std::launch::async, [this] { return sync(); });
  ASSERT_TRUE(options_gate->wait_arrivals(1));
  ASSERT_TRUE(mod_gate->wait_arrivals(1));  // the backup stands
  replace_file(dir / "options.txt", "first save");
  options_gate->open();
  bool written = false;
  for (int i = 0; i < 1000 && !written; ++i) {
    written = read_file(dir / "options.txt") == "pack options";
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(written);
  replace_file(dir / "options.txt", "second save");
  mod_gate->open();
  ::testing::internal::CaptureStderr();
  auto synced = running.get();
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(read_file(dir / "options.txt"), "second save");
  const auto aside = kept_aside(dir);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "options.txt"), "first save");
  EXPECT_EQ(read_file(aside[0] / "options.avant-synchronisation.txt"), "original");
}

// A failure of the pack's act on the player's files names the path, as the sync's other failures
// do: a folder where the pack's options.txt goes, no place for the folder kept aside.
TEST_F(SyncTest, AFailedActOnThePlayersFilesNamesThePath) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& game, Immutable& locked)> block;  // once the backup stands
    std::function<std::string(const fs::path& game)> starts;
    std::string ends;
  };
  const Case cases[] = {
      {"a folder where options.txt goes",
       [](const fs::path& game, Immutable&) {
         fs::remove(game / "options.txt");
         write_file(game / "options.txt/inside.txt", "theirs");
       },
       [](const fs::path& game) {
         return "Impossible d'écrire le fichier du pack " + (game / "options.txt").string() + ": ";
       },
       "Is a directory (os error 21)"},
      {"no place for the folder kept aside",
       [](const fs::path& game, Immutable& locked) {
         replace_file(game / "options.txt", "saved meanwhile");
         if (::geteuid() != 0) ::chmod(game.parent_path().c_str(), 0555);
         locked.add(game.parent_path());  // what the bits refuse a player, root included
       },
       [](const fs::path& game) {
         return "Impossible d'accéder au dossier personnel " + (game.parent_path() / kOlderBackupPrefix).string();
       },
       ::geteuid() == 0 ? ": Operation not permitted (os error 1)" : ": Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = bound_instance();
    const fs::path dir = game(instance);
    write_file(dir / "options.txt", "original");
    auto gate = std::make_shared<Gate>();
    nlohmann::json options = serve_file("options.txt", "pack options");
    server.route("GET", "/files/options.txt", Reply::bytes("pack options").with_gate(gate));
    serve_manifest({{"version", "1.4.0"}, {"files", {options}}});
    Result<records::MinecraftInstance> failed = fail("not run");
    {
      Immutable locked;
      auto running = std::async(std::launch::async, [this] { return sync(); });
      ASSERT_TRUE(gate->wait_arrivals(1));
      c.block(dir, locked);
      gate->open();
      ::testing::internal::CaptureStderr();
      failed = running.get();
      ::testing::internal::GetCapturedStderr();
    }
    ::chmod(dir.parent_path().c_str(), 0755);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().starts_with(c.starts(dir))) << failed.error();
    EXPECT_TRUE(failed.error().ends_with(c.ends)) << failed.error();
    ::testing::internal::CaptureStderr();
    (void)sync();  // puts back what the failed run left
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(storage::delete_instance_body(instance.id).ok());
  }
}

}  // namespace
}  // namespace pellux::testing
