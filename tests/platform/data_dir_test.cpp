// The user data folder and private folder creation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/data_dir.hpp"
#include "support/files.hpp"
#include "support/temp_data_home.hpp"

namespace fs = std::filesystem;

// The temporary home sets XDG_DATA_HOME to data_home(). When it is relative or unset, the folder
// falls back to HOME/.local/share, which the expectations show under root()/home.
TEST(DataDir, FollowsXdgDataHomeThenHome) {
  pellux::testing::TempDataHome tmp;
  auto dir = pellux::platform::user_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, tmp.data_home());

  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
  dir = pellux::platform::user_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, tmp.root() / "home" / ".local" / "share");

  ::unsetenv("XDG_DATA_HOME");
  dir = pellux::platform::user_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, tmp.root() / "home" / ".local" / "share");
}

TEST(DataDir, CreatesPrivateFolders) {
  pellux::testing::TempDataHome tmp;
  fs::path dir = tmp.root() / "a" / "b" / "PelluxLauncher";
  // Both missing parents, a and b, are created along with the last folder.
  ASSERT_TRUE(pellux::platform::create_private_dir(dir).ok());
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // Only the permission bits are compared, and only the owner may read, write or enter.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(pellux::platform::create_private_dir(dir).ok());  // existing: no error

  pellux::testing::write_file(tmp.root() / "file", "x");
  auto st2 = pellux::platform::create_private_dir(tmp.root() / "file");
  ASSERT_FALSE(st2.ok());
  // Errors use the system message plus "(os error N)": 17 is EEXIST and 20 is ENOTDIR. A regular
  // file at the path fails, unlike an existing folder.
  EXPECT_EQ(st2.error(), "File exists (os error 17)");
  auto st3 = pellux::platform::create_private_dir(tmp.root() / "file" / "sub");
  ASSERT_FALSE(st3.ok());
  EXPECT_EQ(st3.error(), "Not a directory (os error 20)");
}
