// Atomic writes and the permission bits they give: private store files, game files that keep
// their mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/temp_data_home.hpp"
#include "util/fd_io.hpp"
#include "util/fs/atomic_file.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

// Only the permission bits are kept, so file type and set-id bits stay out of comparisons. lstat
// reports a link itself, not its target.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(AtomicModes, StoreFilesArePrivateGameFilesKeepTheirMode) {
  pellux::testing::TempDataHome tmp;
  const fs::path dir = tmp.root();
  // Existing files get known modes first, to see whether a rewrite keeps or replaces them.
  std::ofstream(dir / "options.txt") << "old";
  ::chmod((dir / "options.txt").c_str(), 0640);
  std::ofstream(dir / "settings.json") << "old";
  ::chmod((dir / "settings.json").c_str(), 0644);

  // With a 0077 mask, a file made with default bits would come out 0600. The expected 0644 for a
  // new Game file therefore shows the mode is set explicitly. The old mask is put back afterwards.
  const mode_t umask_before = ::umask(0077);  // the new file's bits must not depend on it
  // Game keeps an existing file's bits (0640) and gives 0644 to a new one. Private ends at 0600 in
  // both cases shown, even over an old 0644.
  const struct {
    const char* name;
    FileMode mode;
    unsigned bits;
  } cases[] = {
      {"options.txt", FileMode::Game, 0640},
      {"new-download.jar", FileMode::Game, 0644},
      {"settings.json", FileMode::Private, 0600},
      {"accounts.json", FileMode::Private, 0600},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_atomic(dir / c.name, "new", c.mode).ok()) << c.name;
    EXPECT_EQ(mode_of(dir / c.name), c.bits) << c.name;
  }
  ::umask(umask_before);
}

// writable_target follows a chain of links to the file a write should change. A dangling link
// gives its missing target and an absent path gives itself. A loop and a read-only file give the
// system's texts, in the "(os error N)" form.
TEST(AtomicModes, PlayerFilesFollowLinksAndRespectReadOnly) {
  pellux::testing::TempDataHome tmp;
  const fs::path dir = tmp.root();
  std::ofstream(dir / "real.txt") << "old";
  ::chmod((dir / "real.txt").c_str(), 0600);
  fs::create_symlink("real.txt", dir / "hop1");
  fs::create_symlink(dir / "hop1", dir / "hop2");  // a chain, relative and absolute
  fs::create_symlink("nowhere.txt", dir / "dangling");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  std::ofstream(dir / "locked.txt") << "locked";
  ::chmod((dir / "locked.txt").c_str(), 0444);

  EXPECT_EQ(writable_target(dir / "hop2").value(), dir / "real.txt");
  EXPECT_EQ(writable_target(dir / "dangling").value(), dir / "nowhere.txt");
  EXPECT_EQ(writable_target(dir / "absent.txt").value(), dir / "absent.txt");
  EXPECT_EQ(writable_target(dir / "loop-a").error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(writable_target(dir / "locked.txt").error(), "Permission denied (os error 13)");

  // Writing through hop2 changes the content of real.txt while both links stay links and real.txt
  // keeps 0600.
  ASSERT_TRUE(replace_player_file(dir / "hop2", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "hop2"));
  EXPECT_TRUE(fs::is_symlink(dir / "hop1"));
  std::ifstream in(dir / "real.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_EQ(mode_of(dir / "real.txt"), 0600u);

  // A refused write reports ErrorKind::Io and leaves the read-only mode as it was.
  auto refused = replace_player_file(dir / "locked.txt", "new");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.kind(), pellux::ErrorKind::Io);
  EXPECT_EQ(mode_of(dir / "locked.txt"), 0444u);
}

}  // namespace

// The copy takes the source's 0444 even though the target already existed. A missing source fails
// with the target unchanged. Leftovers are looked for by the ".tmp-" pattern in names.
TEST(AtomicCopy, ACopyKeepsTheSourcesBitsAndAFailedOneLeavesTheTargetAlone) {
  pellux::testing::TempDataHome tmp;
  const fs::path dir = tmp.root();
  std::ofstream(dir / "pack.zip") << "the player's pack";
  ::chmod((dir / "pack.zip").c_str(), 0444);
  std::ofstream(dir / "target.zip") << "before";
  ASSERT_TRUE(copy_file_atomic(dir / "pack.zip", dir / "target.zip").ok());
  std::ifstream copied(dir / "target.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "the player's pack");
  EXPECT_EQ(mode_of(dir / "target.zip"), 0444u);

  std::ofstream(dir / "kept.zip") << "kept";
  pellux::Status missing = copy_file_atomic(dir / "gone.zip", dir / "kept.zip");
  ASSERT_FALSE(missing.ok());
  std::ifstream kept(dir / "kept.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left behind: " << entry.path();
  }
}

// A copy cut short by the disk or by the process's file size limit says why, as the system does,
// and leaves the target and no temporary behind.
TEST(AtomicCopy, AWriteRefusedMidCopyGivesTheSystemsOwnError) {
  // A 1 MiB source is larger than both limits below, so each write is cut off partway.
  pellux::testing::TempDataHome tmp;
  const fs::path dir = tmp.root();
  std::ofstream(dir / "pack.zip") << std::string(1 << 20, 'p');
  const struct {
    const char* what;
    std::function<void()> limit;
    std::function<void()> lift;
    const char* error;
  } cases[] = {
      {"full disk", [] { pellux::util::testing::set_copy_room(4096); },
       [] { pellux::util::testing::set_copy_room(std::nullopt); }, "No space left on device (os error 28)"},
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // SIGXFSZ is ignored first, so going past RLIMIT_FSIZE makes the write fail with EFBIG
         // instead of ending the process. Only the soft limit changes.
         rlimit cap{};
         ::getrlimit(RLIMIT_FSIZE, &cap);
         // 64 KiB, well under the size of the source.
         cap.rlim_cur = 64 * 1024;
         ::setrlimit(RLIMIT_FSIZE, &cap);
       },
       [] {
         rlimit cap{};
         ::getrlimit(RLIMIT_FSIZE, &cap);
         // The soft limit goes back up to the hard one, not to any earlier value.
         cap.rlim_cur = cap.rlim_max;
         ::setrlimit(RLIMIT_FSIZE, &cap);
         ::signal(SIGXFSZ, SIG_DFL);
       },
       "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    // The target is rewritten each round so every case starts from "before".
    std::ofstream(dir / "target.zip") << "before";
    c.limit();
    pellux::Status copied = copy_file_atomic(dir / "pack.zip", dir / "target.zip");
    // The limit is lifted right after the copy, so later writes in this test and in others are not
    // cut off.
    c.lift();
    // A success becomes "copied", which makes the comparison with the expected error fail visibly.
    EXPECT_EQ(copied.ok() ? std::string("copied") : copied.error(), c.error) << c.what;
    std::ifstream kept(dir / "target.zip");
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == "before") << c.what;
    // Neither failure may leave a temporary behind.
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << c.what << ": " << entry.path();
    }
  }
}
