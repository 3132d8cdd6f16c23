// The start-up sweep of update folders an earlier run left in $TMPDIR: only ours (name, owner,
// a real folder) and only once nothing in them changed for a day.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/scratch_dir.hpp"
#include "updater/update_folder.hpp"

namespace pellux::updater {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// Sets the modification time of `path` (not following a link) `age` in the past.
void age_by(const fs::path& path, hours age) {
  auto then = system_clock::now() - age;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = system_clock::to_time_t(then);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class UpdateFolders : public ::testing::Test {
 protected:
  testing::ScratchDir tmp_;
  testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
};

TEST_F(UpdateFolders, MadePrivateUnderTmpdir) {
  auto folder = make_update_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->parent_path(), tmp_.path());
  EXPECT_TRUE(folder->filename().string().starts_with("PelluxLauncher-update-"));
  EXPECT_EQ(folder->filename().string().size(), std::string("PelluxLauncher-update-XXXXXX").size());
  struct stat st {};
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(UpdateFolders, OnlyOurFoldersOlderThanADayGo) {
  const fs::path ours = make_update_folder().value();
  testing::write_file(ours / "PelluxLauncher-1.2-setup.run", "installer");
  const fs::path fresh = make_update_folder().value();
  // Nothing sweeps what changed within the day.
  remove_stale_update_folders(system_clock::now() + hours(23));
  EXPECT_TRUE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(fresh));

  // An old folder whose download is still being written is not stale.
  testing::write_file(fresh / "partial", "x");
  age_by(fresh, hours(48));
  // Look-alikes: another name, a plain file and a link with our pattern.
  fs::create_directory(tmp_ / "PelluxLauncher-update-abc");
  fs::create_directory(tmp_ / "PelluxLauncher-update-abcdefg");
  fs::create_directory(tmp_ / "Other-update-abcdef");
  testing::write_file(tmp_ / "PelluxLauncher-update-File00", "f");
  fs::create_directory(tmp_ / "target");
  fs::create_directory_symlink(tmp_ / "target", tmp_ / "PelluxLauncher-update-Link00");
  for (const char* name : {"PelluxLauncher-update-abc", "PelluxLauncher-update-abcdefg", "Other-update-abcdef",
                           "PelluxLauncher-update-File00", "target", "PelluxLauncher-update-Link00"}) {
    age_by(tmp_ / name, hours(48));
  }
  age_by(ours / "PelluxLauncher-1.2-setup.run", hours(48));
  age_by(ours, hours(48));
  // Another user's folder (only root can make one here).
  std::string foreign;
  if (::geteuid() == 0) {
    foreign = "PelluxLauncher-update-Other0";
    fs::create_directory(tmp_ / foreign);
    ASSERT_EQ(::chown((tmp_ / foreign).c_str(), 65534, 65534), 0);
    age_by(tmp_ / foreign, hours(48));
  }

  remove_stale_update_folders(system_clock::now());
  std::set<std::string> kept = {fresh.filename().string(), "PelluxLauncher-update-abc", "PelluxLauncher-update-abcdefg",
                                "Other-update-abcdef", "PelluxLauncher-update-File00", "target",
                                "PelluxLauncher-update-Link00"};
  if (!foreign.empty()) kept.insert(foreign);
  EXPECT_EQ(names_in(tmp_.path()), kept);

  // A day later the fresh one goes too.
  remove_stale_update_folders(system_clock::now() + hours(25));
  kept.erase(fresh.filename().string());
  EXPECT_EQ(names_in(tmp_.path()), kept);
}

}  // namespace
}  // namespace pellux::updater
