// The player's options and packs kept aside and put back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <future>
#include <vector>

#include "server_profiles/personal_files.hpp"
#include "support/as_player.hpp"
#include "support/files.hpp"
#include "support/immutable.hpp"
#include "support/small_disk.hpp"
#include "support/pack_acts.hpp"
#include "support/private_mounts.hpp"
#include "support/temp_data_home.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using namespace server_profiles;

class PersonalFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(game); }
  // The folders kept aside beside the game folder.
  std::vector<fs::path> kept_aside() const {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(game.parent_path())) {
      if (entry.path().filename().string().starts_with(kOlderBackupPrefix)) kept.push_back(entry.path());
    }
    return kept;
  }

  TempDataHome home;
  fs::path game = home.root() / "instance" / "minecraft";
  fs::path backup = home.root() / "instance" / ".pellux-personal-backup";
};

TEST_F(PersonalFiles, OnlyThePlayersFilesAreKeptAndComeBackWithTheirFolders) {
  write_file(game / "options.txt", "fov:90\n");
  write_file(game / "resourcepacks/Managed.zip", "player's copy");
  write_file(game / "resourcepacks/nested/deep/mine.zip", "mine");
  write_file(game / "shaderpacks/s.zip", "shader");
  write_file(game / "mods/m.jar", "not personal");
  auto made = backup_personal_files(game, {"resourcepacks/managed.zip"});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, backup);
  EXPECT_EQ(read_file(backup / "options.txt"), "fov:90\n");
  EXPECT_FALSE(fs::exists(backup / "optionsof.txt"));
  EXPECT_FALSE(fs::exists(backup / "resourcepacks/Managed.zip"));
  EXPECT_FALSE(fs::exists(backup / "mods"));

  PackActsLog log{backup, game, {"resourcepacks/managed.zip"}};
  ASSERT_TRUE(pack_writes(log, "options.txt", "pack options").ok());
  ASSERT_TRUE(pack_writes(log, "resourcepacks/Managed.zip", "pack's copy").ok());
  ASSERT_TRUE(pack_removes(log, "resourcepacks/nested").ok());
  ASSERT_TRUE(pack_removes(log, "shaderpacks/s.zip").ok());
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(game / "resourcepacks/Managed.zip"), "pack's copy");
  EXPECT_EQ(read_file(game / "resourcepacks/nested/deep/mine.zip"), "mine");
  EXPECT_EQ(read_file(game / "shaderpacks/s.zip"), "shader");
  EXPECT_FALSE(fs::exists(backup));
}

// A restore killed mid-copy leaves our temporary beside the pack it was writing.
TEST_F(PersonalFiles, TemporariesOfACutRestoreAreNotPlayerFiles) {
  write_file(game / "resourcepacks/mine.zip", "mine");
  write_file(game / "resourcepacks/.mine.zip.tmp-0123456789ab", "cut");
  write_file(game / "resourcepacks/nested/.deep.zip.tmp-abcdef012345", "cut");
  write_file(game / "resourcepacks/.mine.zip.tmp-player", "a player's own odd name");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  EXPECT_EQ(read_file(backup / "resourcepacks/mine.zip"), "mine");
  EXPECT_FALSE(fs::exists(backup / "resourcepacks/.mine.zip.tmp-0123456789ab"));
  EXPECT_FALSE(fs::exists(backup / "resourcepacks/nested/.deep.zip.tmp-abcdef012345"));
  EXPECT_EQ(read_file(backup / "resourcepacks/.mine.zip.tmp-player"), "a player's own odd name");
  ASSERT_TRUE(restore_personal_files(game, backup).ok());

  // Once stale, they go.
  util::seams::set_stale_temporary_age(std::chrono::seconds(0));
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  util::seams::reset_stale_temporary_age();
  EXPECT_FALSE(fs::exists(game / "resourcepacks/.mine.zip.tmp-0123456789ab"));
  EXPECT_FALSE(fs::exists(game / "resourcepacks/nested/.deep.zip.tmp-abcdef012345"));
  EXPECT_TRUE(fs::exists(game / "resourcepacks/.mine.zip.tmp-player"));
  EXPECT_EQ(read_file(game / "resourcepacks/mine.zip"), "mine");
}

TEST_F(PersonalFiles, LinksAndSpecialFilesInThePacksAreNeitherFollowedNorCopied) {
  write_file(home.root() / "elsewhere/secret.zip", "outside");
  fs::create_directories(game / "shaderpacks");
  fs::create_directory_symlink(home.root() / "elsewhere", game / "shaderpacks/linked");
  fs::create_symlink(home.root() / "elsewhere/secret.zip", game / "shaderpacks/file-link.zip");
  ASSERT_EQ(::mkfifo((game / "shaderpacks/pipe").c_str(), 0600), 0);
  write_file(game / "shaderpacks/real.zip", "real");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  EXPECT_EQ(read_file(backup / "shaderpacks/real.zip"), "real");
  EXPECT_FALSE(fs::exists(fs::symlink_status(backup / "shaderpacks/linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(backup / "shaderpacks/file-link.zip")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(backup / "shaderpacks/pipe")));

  // A link planted in the backup is not followed on the way back either.
  fs::create_directory_symlink(home.root() / "elsewhere", backup / "shaderpacks/planted");
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "shaderpacks/planted")));
  EXPECT_EQ(read_file(home.root() / "elsewhere/secret.zip"), "outside");
}

TEST_F(PersonalFiles, ABackupStillThereIsRestoredBeforeANewOneStarts) {
  write_file(game / "options.txt", "only copy");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  EXPECT_TRUE(fs::exists(backup / kPersonalBackupMarkerName));
  PackActsLog log{backup, game};
  ASSERT_TRUE(pack_writes(log, "options.txt", "pack options").ok());
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  EXPECT_EQ(read_file(backup / "options.txt"), "only copy");
  EXPECT_EQ(read_file(game / "options.txt"), "only copy");
}

TEST_F(PersonalFiles, ABackupOfOursCutShortIsRemovedAndNeverRestored) {
  write_file(game / "options.txt", "fov:90\n");
  write_file(game / "resourcepacks/mine.zip", "mine");
  for (bool through_backup : {false, true}) {
    write_file(backup / kPersonalBackupStartedName, "");
    write_file(backup / "options.txt", "cut");
    write_file(backup / "resourcepacks/mine.zip", "cu");
    if (through_backup) {
      ASSERT_TRUE(backup_personal_files(game, {}).ok());
      EXPECT_EQ(read_file(backup / "resourcepacks/mine.zip"), "mine");
    } else {
      ASSERT_TRUE(restore_personal_files(game, backup).ok());
      EXPECT_FALSE(fs::exists(backup));
    }
    EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
    EXPECT_EQ(read_file(game / "resourcepacks/mine.zip"), "mine");
  }
  // Killed before its started marker was in: nothing of the player's in it.
  fs::remove_all(backup);
  write_file(backup / ".pellux-backup-started.tmp-0123456789ab", "");
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_FALSE(fs::exists(backup));
}

// A launcher from before the markers copied in place: its backup may hold a cut copy under the
// file's own name, and may be the only copy of the player's options.
TEST_F(PersonalFiles, AnOlderLaunchersBackupIsKeptAsideAndOnlyItsWholeCopiesComeBack) {
  write_file(game / "options.txt", "pack options");
  write_file(game / "optionsof.txt", "of");
  write_file(game / "resourcepacks/Big.zip", "0123456789");
  write_file(backup / "options.txt", "fov:90\n");            // whole: comes back
  write_file(backup / "optionsof.txt", "of");                  // the same: nothing to do
  write_file(backup / "resourcepacks/Big.zip", "01234");       // cut: the original stays
  write_file(backup / "resourcepacks/sub/gone.zip", "gone");  // the game's copy went: comes back
  ::testing::internal::CaptureStderr();
  Status restored = restore_personal_files(game, backup);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(restored.ok()) << restored.error();

  EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(game / "optionsof.txt"), "of");
  EXPECT_EQ(read_file(game / "resourcepacks/Big.zip"), "0123456789");
  EXPECT_EQ(read_file(game / "resourcepacks/sub/gone.zip"), "gone");

  EXPECT_FALSE(fs::exists(backup));
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(game.parent_path())) {
    if (entry.path().filename().string().starts_with(kOlderBackupPrefix)) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0] / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(kept[0] / "resourcepacks/Big.zip"), "01234");
  EXPECT_EQ(read_file(kept[0] / kReplacedFolderName / "options.txt"), "pack options");
  EXPECT_NE(log.find("gardée dans " + kept[0].string()), std::string::npos) << log;
  EXPECT_NE(log.find(": resourcepacks/Big.zip"), std::string::npos) << log;

  // The next sync's backup starts afresh and the kept folder stays.
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_EQ(read_file(kept[0] / "resourcepacks/Big.zip"), "01234");
}

// A backup from before the notes of the pack's acts puts the player's copy back through the link;
// the file it replaces is kept.
TEST_F(PersonalFiles, ARestoreKeepsTheLinkAPlayerMadeToSharedOptions) {
  write_file(home.root() / "shared/options.txt", "shared fov");
  fs::create_symlink(home.root() / "shared/options.txt", game / "options.txt");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  fs::remove(backup / kPackActsName);
  ASSERT_TRUE(util::replace_player_file(game / "options.txt", "pack options").ok());
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_TRUE(fs::is_symlink(game / "options.txt"));
  EXPECT_EQ(read_file(home.root() / "shared/options.txt"), "shared fov");
  const auto aside = kept_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / kReplacedFolderName / "options.txt"), "pack options");
}

TEST_F(PersonalFiles, AFailedRestoreKeepsTheBackup) {
  write_file(backup / "resourcepacks/x.zip", "mine");
  write_file(backup / kPersonalBackupMarkerName, "");
  fs::create_directories(game / "resourcepacks/x.zip");  // a folder where the file goes back
  Status restored = restore_personal_files(game, backup);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "Impossible de copier le fichier personnel resourcepacks/x.zip: Is a directory (os error 21)");
  EXPECT_EQ(read_file(backup / "resourcepacks/x.zip"), "mine");
}

// The game's options.txt as a pipe while an older launcher's backup is compared with it: the
// comparison takes it for a different file and never waits on it.
TEST_F(PersonalFiles, AnOlderBackupComparedWithAPipeNeverWaitsOnIt) {
  ASSERT_EQ(::mkfifo((game / "options.txt").c_str(), 0600), 0);
  write_file(backup / "options.txt", "fov:70\n");
  auto restoring = std::async(std::launch::async, [&] { return restore_personal_files(game, backup); });
  if (restoring.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets the stuck open go before the test fails.
    int writer = ::open((game / "options.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    FAIL() << "the restore waits on the pipe";
  }
  Status restored = restoring.get();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / "options.txt")));
  EXPECT_EQ(read_file(game / "options.txt"), "fov:70\n");
}

// A socket or a link loop where the game's options were, while an older launcher's backup is
// compared with it: a different file, holding nothing to keep, which the copy replaces.
TEST_F(PersonalFiles, AnOlderBackupTakesASocketOrALinkLoopForADifferentFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& place)> make;
  };
  const Case cases[] = {
      {"socket", [](const fs::path& place) { ASSERT_EQ(::mknod(place.c_str(), S_IFSOCK | 0600, 0), 0); }},
      {"link loop", [](const fs::path& place) { fs::create_symlink(place.filename(), place); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& kept : kept_aside()) fs::remove_all(kept);
    fs::remove_all(game);
    fs::create_directories(game / "resourcepacks");
    c.make(game / "options.txt");
    c.make(game / "resourcepacks/p.zip");
    write_file(backup / "options.txt", "fov:70\n");
    write_file(backup / "resourcepacks/p.zip", "mine");
    ::testing::internal::CaptureStderr();
    Status restored = restore_personal_files(game, backup);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restored.ok()) << restored.error();
    fs::remove_all(backup);  // what a failure left
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / "options.txt")));
    if (restored.ok()) {
      EXPECT_EQ(read_file(game / "options.txt"), "fov:70\n");
      EXPECT_EQ(read_file(game / "resourcepacks/p.zip"), "mine");
    }
    EXPECT_EQ(kept_aside().size(), 1u);
  }
}

// What stands where a backed-up file was never blocks the restore: a link loop, a file where its
// folder was. With the pack's acts noted, it was not the pack's: it stays and the backup's copy
// is kept aside. A backup from before the notes puts its copy back and keeps the loop.
TEST_F(PersonalFiles, ALinkLoopOrAFileWhereAFolderWasNeverBlocksTheRestore) {
  struct Case {
    const char* name;
    fs::path relative;  // the backed-up file
    bool noted;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"link loop", "options.txt", true, [&] { fs::create_symlink("options.txt", game / "options.txt"); }},
      {"file where its folder was", "resourcepacks/sub/p.zip", true, [&] { write_file(game / "resourcepacks/sub", "a file"); }},
      {"link loop, backup from before the notes", "options.txt", false,
       [&] { fs::create_symlink("options.txt", game / "options.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& kept : kept_aside()) fs::remove_all(kept);
    fs::remove_all(game);
    write_file(game / c.relative, "mine");
    ASSERT_TRUE(backup_personal_files(game, {}).ok());
    if (!c.noted) fs::remove(backup / kPackActsName);
    fs::remove_all(game / *c.relative.begin());
    c.make();
    ::testing::internal::CaptureStderr();
    Status restored = restore_personal_files(game, backup);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restored.ok()) << restored.error();
    if (!restored.ok()) {
      fs::remove_all(backup);
      continue;
    }
    EXPECT_FALSE(fs::exists(backup));
    const auto aside = kept_aside();
    ASSERT_EQ(aside.size(), 1u);
    if (c.noted) {
      EXPECT_EQ(read_file(aside[0] / c.relative), "mine");
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(game / c.relative)));
    } else {
      EXPECT_EQ(read_file(game / c.relative), "mine");
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(aside[0] / kReplacedFolderName / c.relative)));
    }
  }
}

// A kill between the pack's work and the restore: the next run's restore judges by the notes
// left in the backup, so the player's change made during the sync stays.
TEST_F(PersonalFiles, ABackupLeftByACrashIsJudgedByThePacksNotes) {
  write_file(game / "options.txt", "fov:90\n");
  write_file(game / "resourcepacks/p.zip", "old p");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  PackActsLog log{backup, game};
  ASSERT_TRUE(pack_writes(log, "options.txt", "pack options").ok());
  replace_file(game / "resourcepacks/p.zip", "new p");  // the player's, during the sync
  // The next run begins with what the crash left.
  ::testing::internal::CaptureStderr();
  auto made = backup_personal_files(game, {});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(game / "resourcepacks/p.zip"), "new p");
  const auto aside = kept_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "resourcepacks/p.zip"), "old p");
}

// Whatever the pack's work repeats, each path of the backup's is noted once per kind of act: the
// notes stay bounded by what the backup holds. A later write over a path the pack already wrote is
// not renamed in (the player's file goes back over it anyway).
TEST_F(PersonalFiles, APathIsNotedOnceWhateverThePackRepeats) {
  write_file(game / "options.txt", "fov:90\n");
  write_file(game / "resourcepacks/sub/p.zip", "mine");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  PackActsLog log{backup, game};
  const std::string first = "pack options";
  ASSERT_TRUE(pack_writes(log, "options.txt", first).ok());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(pack_writes(log, "options.txt", "pack options " + std::to_string(i)).ok());
    ASSERT_TRUE(pack_removes(log, "resourcepacks/sub").ok());
    ASSERT_TRUE(pack_removes(log, "resourcepacks").ok());
  }
  EXPECT_EQ(read_file(game / "options.txt"), first);
  std::vector<std::string> kinds;
  std::istringstream notes(read_file(backup / kPackActsName));
  for (std::string line; std::getline(notes, line);) kinds.push_back(line.substr(0, line.find(' ')) + " " + line.substr(line.rfind(' ') + 1));
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"r cmVzb3VyY2VwYWNrcw==", "r cmVzb3VyY2VwYWNrcy9zdWI=", "w b3B0aW9ucy50eHQ="}));
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(game / "resourcepacks/sub/p.zip"), "mine");
  EXPECT_TRUE(kept_aside().empty());
}

// Whether a regular file below `root` holds `bytes`.
bool found_below(const fs::path& root, const std::string& bytes) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink() && read_file(entry.path()) == bytes) return true;
  }
  return false;
}

// Our own temporary files in a folder the pack removes go unjudged; a folder of the player's
// named like one (saves.pellux-download) is judged as any folder, so the file saved in it during
// the sync is kept.
TEST_F(PersonalFiles, APlayersFolderNamedLikeATemporaryIsJudged) {
  write_file(game / "shaderpacks/extracted/a.glsl", "shader");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  PackActsLog log{backup, game};
  write_file(game / "shaderpacks/extracted/saves.pellux-download/inner.glsl", "mine");
  write_file(game / "shaderpacks/extracted/.b.glsl.tmp-0123456789ab", "cut write");
  write_file(game / "shaderpacks/extracted/b.glsl.pellux-download", "cut download");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(pack_removes(log, "shaderpacks/extracted").ok());
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(game / "shaderpacks/extracted/a.glsl"), "shader");
  const auto aside = kept_aside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0] / "shaderpacks/extracted/saves.pellux-download/inner.glsl"), "mine");
  EXPECT_FALSE(found_below(home.root(), "cut write"));
  EXPECT_FALSE(found_below(home.root(), "cut download"));
}

// A writer whose working folder is inside the folder the pack removes (a shell, an editor)
// renames new bytes over a file the removal has just judged as going (the backed-up file, the
// pack's own), before it goes: the new bytes are kept. The same where the folder cannot leave its
// file system whole (a tmpfs at its parent or at itself, in a mount namespace of its own).
TEST_F(PersonalFiles, AFileReplacedAfterItsJudgementIsKept) {
  struct Kind {
    const char* name;
    bool backed_up;  // else the pack's own, written during the sync
  };
  const Kind kinds[] = {{"the backed-up file", true}, {"the pack's own file", false}};
  const char* mounts[] = {"", "shaderpacks", "shaderpacks/extracted"};
  for (const char* mounted : mounts) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + (*mounted ? std::string(", a file system at ") + mounted : ""));
      auto scenario = [&]() -> std::string {
        if (*mounted) {
          if (std::string why = mount_tmpfs(game / mounted); !why.empty()) return "no tmpfs: " + why;
        }
        const fs::path extracted = game / "shaderpacks/extracted";
        write_file(extracted / "other.fsh", "other");
        if (kind.backed_up) write_file(extracted / "shader.fsh", "judged");
        auto made = backup_personal_files(game, {});
        if (!made.ok()) return made.error();
        PackActsLog log{backup, game, {"shaderpacks/extracted/shader.fsh"}};
        if (!kind.backed_up) {
          if (Status wrote = pack_writes(log, "shaderpacks/extracted/shader.fsh", "judged"); !wrote.ok()) {
            return wrote.error();
          }
        }
        const int held = ::open(extracted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the writer's working folder
        bool acted = false;
        server_profiles::testing::set_checkpoint([&](std::string_view point) {
          if (point != "removal-judged" || acted) return;
          acted = true;
          const int fd = ::openat(held, "new.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          const std::string bytes = "new bytes";
          const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
          if (fd >= 0) ::close(fd);
          if (!written || ::renameat(held, "new.tmp", held, "shader.fsh") != 0) acted = false;
        });
        ::testing::internal::CaptureStderr();
        Status removed = pack_removes(log, "shaderpacks/extracted");
        Status restored = restore_personal_files(game, backup);
        ::testing::internal::GetCapturedStderr();
        server_profiles::testing::set_checkpoint({});
        ::close(held);
        if (!removed.ok()) return removed.error();
        if (!restored.ok()) return restored.error();
        if (!acted) return "the writer never acted";
        std::string found = found_below(home.root(), "new bytes") ? "new bytes found" : "new bytes lost";
        if (!fs::exists(extracted / "other.fsh") || read_file(extracted / "other.fsh") != "other") found += ", other.fsh not back";
        return found;
      };
      if (!*mounted) {
        EXPECT_EQ(scenario(), "new bytes found");
      } else {
        const ChildReport report = in_private_mounts(scenario);
        if (!report.ran) GTEST_SKIP() << "no file system can be mounted here: " << report.text;
        EXPECT_EQ(report.text, "new bytes found");
      }
      for (const fs::path& aside : kept_aside()) fs::remove_all(aside);
      fs::remove_all(game);
      fs::remove_all(backup);
      fs::create_directories(game);
    }
  }
}

// A killed sync's backup whose notes cannot be used (unreadable, a folder or a link at their name,
// cut, past their ceiling, corrupt) never blocks the restore: what differs goes back and the
// game's file is kept aside, as for a backup from before the notes.
TEST_F(PersonalFiles, NotesThatCannotBeUsedJudgeTheBackupAsOneWithout) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& notes)> damage;
    bool as_player = false;  // root reads whatever the bits say
  };
  const Case cases[] = {
      {"mode 0000", [](const fs::path& notes) { ASSERT_EQ(::chmod(notes.c_str(), 0), 0); }, true},
      {"a folder at their name",
       [](const fs::path& notes) {
         fs::remove(notes);
         fs::create_directories(notes / "inside");
       }},
      {"a link at their name",
       [this](const fs::path& notes) {
         fs::remove(notes);
         fs::create_symlink(home.root() / "nowhere", notes);
       }},
      {"past their ceiling",
       [](const fs::path& notes) {
         std::string grown = read_file(notes);
         while (grown.size() <= util::kStoreFileCeiling) grown += "r cmVzb3VyY2VwYWNrcw==\n";
         write_file(notes, grown);
       }},
      {"corrupt", [](const fs::path& notes) { write_file(notes, "w 1 2 x b3B0aW9ucy50eHQ=\n\x01\x02 garbage\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& kept : kept_aside()) fs::remove_all(kept);
    fs::remove_all(game);
    write_file(game / "options.txt", "fov:90\n");
    write_file(game / "resourcepacks/p.zip", "mine");
    ASSERT_TRUE(backup_personal_files(game, {}).ok());
    {
      PackActsLog log{backup, game};
      ASSERT_TRUE(pack_writes(log, "options.txt", "pack options").ok());
      ASSERT_TRUE(pack_removes(log, "resourcepacks").ok());
    }
    c.damage(backup / kPackActsName);
    Status restored;
    ::testing::internal::CaptureStderr();
    if (c.as_player && can_act_as_player()) {
      for (const auto& entry : fs::recursive_directory_iterator(game.parent_path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kPlayerId, kPlayerId), 0);
      }
      ASSERT_EQ(::lchown((backup / kPackActsName).c_str(), 0, 0), 0);  // the player's bits say nothing to root's file
      give_folder_to_player(home.root(), game.parent_path());
      AsPlayer player;
      restored = restore_personal_files(game, backup);
    } else {
      restored = restore_personal_files(game, backup);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_NE(log.find(kPackActsName), std::string::npos) << log;
    EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
    EXPECT_EQ(read_file(game / "resourcepacks/p.zip"), "mine");
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup)));
    const auto aside = kept_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0] / kReplacedFolderName / "options.txt"), "pack options");
  }
}

// A notes file cut inside its last line (the kill of a note being written) keeps the lines before.
TEST_F(PersonalFiles, NotesCutInsideTheirLastLineKeepTheLinesBefore) {
  write_file(game / "options.txt", "fov:90\n");
  write_file(game / "resourcepacks/p.zip", "mine");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  {
    PackActsLog log{backup, game};
    ASSERT_TRUE(pack_writes(log, "options.txt", "pack options").ok());
  }
  write_file(backup / kPackActsName, read_file(backup / kPackActsName) + "r cmVzb3VyY2");
  ::testing::internal::CaptureStderr();
  Status restored = restore_personal_files(game, backup);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read_file(game / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_file(game / "resourcepacks/p.zip"), "mine");
  EXPECT_TRUE(kept_aside().empty());
}

// A personal folder that cannot be read or made is named, as a file is.
TEST_F(PersonalFiles, AFolderThatCannotBeReadOrMadeIsNamed) {
  // The backup folder gone (another run put it back meanwhile): never taken for an older one.
  Status gone = restore_personal_files(game, backup);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(),
            "Impossible d'accéder au dossier personnel " + backup.string() + ": No such file or directory (os error 2)");

  // A folder the player locked, where a backed-up folder must come back.
  write_file(game / "resourcepacks/sub/mine.zip", "mine");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  PackActsLog log{backup, game};
  ASSERT_TRUE(pack_removes(log, "resourcepacks/sub").ok());
  Status refused;
  {
    Immutable locked;
    ASSERT_EQ(::chmod((game / "resourcepacks").c_str(), 0555), 0);
    locked.add(game / "resourcepacks");
    refused = restore_personal_files(game, backup);
  }
  ASSERT_EQ(::chmod((game / "resourcepacks").c_str(), 0755), 0);
  ASSERT_FALSE(refused.ok());
  const std::string why = ::geteuid() == 0 ? "Operation not permitted (os error 1)" : "Permission denied (os error 13)";
  EXPECT_EQ(refused.error(), "Impossible d'accéder au dossier personnel resourcepacks/sub: " + why);
  EXPECT_EQ(read_file(backup / "resourcepacks/sub/mine.zip"), "mine");
  ASSERT_TRUE(restore_personal_files(game, backup).ok());
  EXPECT_EQ(read_file(game / "resourcepacks/sub/mine.zip"), "mine");
}

// A save as a game writes it: a new file, made with its folders where they are missing.
bool save_new(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

// The restore held right before it puts a file back where it judged the place empty, or holding
// the pack's file; the player then saves there (its folder made again if it went) and the restore
// goes on: the save stands and the backup's copy is kept aside, as for a place that was not empty. Without notes, the save
// is kept aside and the copy goes back, as for any file found there.
TEST_F(PersonalFiles, ASaveMadeWhereThePutBackGoesIsNeverReplaced) {
  struct Case {
    const char* name;
    fs::path relative;
    std::function<void(PackActsLog& log)> pack;  // leaves the place empty, or its own file there
    bool noted = true;
    bool links_refused = false;      // the backup on another file system: the file comes back as a copy
    bool flags_refused = false;      // a file system without RENAME_NOREPLACE
  };
  auto removes = [](const char* path) { return [path](PackActsLog& log) { ASSERT_TRUE(pack_removes(log, path).ok()); }; };
  auto writes = [](const char* path) {
    return [path](PackActsLog& log) { ASSERT_TRUE(pack_writes(log, path, "pack's copy").ok()); };
  };
  const Case cases[] = {
      {"options the pack wrote", "options.txt", writes("options.txt")},
      {"options the pack wrote, from another file system", "options.txt", writes("options.txt"), true, true},
      {"a folder the pack removed", "resourcepacks/sub/mine.zip", removes("resourcepacks/sub")},
      {"options the pack removed", "options.txt", removes("options.txt")},
      {"a copy from another file system", "resourcepacks/sub/mine.zip", removes("resourcepacks/sub"), true, true},
      {"a file system without the flag", "resourcepacks/sub/mine.zip", removes("resourcepacks/sub"), true, false, true},
      {"a backup without notes", "options.txt", [this](PackActsLog&) { fs::remove(game / "options.txt"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& kept : kept_aside()) fs::remove_all(kept);
    fs::remove_all(game);
    write_file(game / c.relative, "before the sync");
    ASSERT_TRUE(backup_personal_files(game, {}).ok());
    PackActsLog log{backup, game};
    c.pack(log);
    if (!c.noted) fs::remove(backup / kPackActsName);

    int held = 0;
    bool saved = false;
    server_profiles::testing::set_checkpoint([&](std::string_view point) {
      if (point != "put-back" || held++ > 0) return;
      // Over the pack's file the game renames its new one, as it saves.
      if (!fs::exists(game / c.relative)) {
        saved = save_new(game / c.relative, "saved meanwhile");
      } else {
        replace_file(game / c.relative, "saved meanwhile");
        saved = true;
      }
    });
    server_profiles::testing::set_links_refused(c.links_refused);
    server_profiles::testing::set_rename_flags_refused(c.flags_refused);
    ::testing::internal::CaptureStderr();
    Status restored = restore_personal_files(game, backup);
    ::testing::internal::GetCapturedStderr();
    server_profiles::testing::set_rename_flags_refused(false);
    server_profiles::testing::set_links_refused(false);
    server_profiles::testing::set_checkpoint({});
    ASSERT_TRUE(restored.ok()) << restored.error();
    ASSERT_TRUE(saved) << "the restore never stopped where the player saves";
    EXPECT_FALSE(fs::exists(backup));
    // The one in the game folder, and the other one kept aside.
    EXPECT_EQ(read_file(game / c.relative), c.noted ? "saved meanwhile" : "before the sync");
    const fs::path other = c.noted ? c.relative : kReplacedFolderName / c.relative;
    const auto aside = kept_aside();
    EXPECT_EQ(aside.size(), 1u);
    if (aside.size() == 1) {
      EXPECT_EQ(read_file(aside[0] / other), c.noted ? "before the sync" : "saved meanwhile");
    }
    // No copy of ours is left beside the place.
    for (const auto& entry : fs::directory_iterator((game / c.relative).parent_path())) {
      EXPECT_EQ(entry.path().filename(), c.relative.filename());
    }
  }
}

// A restore killed between its put-back's swap and letting go of what came out: the pack's file is
// in the backup, the player's back in its place. The next restore keeps the player's and lets the
// pack's go, keeping nothing aside.
TEST_F(PersonalFiles, APutBackCutAfterItsSwapLetsThePacksFileGo) {
  write_file(game / "options.txt", "before the sync");
  ASSERT_TRUE(backup_personal_files(game, {}).ok());
  PackActsLog log{backup, game};
  ASSERT_TRUE(pack_writes(log, "options.txt", "pack's copy").ok());
  ASSERT_EQ(::renameat2(AT_FDCWD, (backup / "options.txt").c_str(), AT_FDCWD, (game / "options.txt").c_str(),
                        RENAME_EXCHANGE),
            0);
  ::testing::internal::CaptureStderr();
  Status restored = restore_personal_files(game, backup);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(read_file(game / "options.txt"), "before the sync");
  EXPECT_TRUE(kept_aside().empty());
  EXPECT_FALSE(fs::exists(backup));
}

// A backup whose markers or notes cannot be written (a full disk: the next file finds no inode
// left) fails naming that file.
TEST_F(PersonalFiles, ABackupFileThatCannotBeWrittenIsNamed) {
  // The disk's names (tmpfs counts each as an inode): its own folder, the game folder,
  // options.txt and the backup folder; then the started marker, the backup's link to options.txt,
  // the notes and the complete marker.
  const std::pair<int, std::string_view> cases[] = {
      {4, kPersonalBackupStartedName}, {6, kPackActsName}, {7, kPersonalBackupMarkerName}};
  for (auto [inodes, name] : cases) {
    SCOPED_TRACE(name);
    std::string failure;
    const std::string why = on_small_disk(game.parent_path(), "nr_inodes=" + std::to_string(inodes), [&] {
      write_file(game / "options.txt", "fov:90\n");
      auto made = backup_personal_files(game, {});
      failure = made ? "made" : made.error();
    });
    if (!why.empty()) GTEST_SKIP() << "no tmpfs of our own here: " << why;
    EXPECT_EQ(failure, "Impossible d'accéder au dossier personnel " + (backup / name).string() +
                           ": No space left on device (os error 28)");
  }
}

TEST(PersonalBackupDir, AGameFolderWithoutParentIsRefused) {
  auto refused = personal_backup_dir("/");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Dossier instance invalide.");
}

}  // namespace
}  // namespace pellux::testing
