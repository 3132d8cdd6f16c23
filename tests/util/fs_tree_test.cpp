// Folder trees: creation with a mode, and removal that never follows a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_data_home.hpp"
#include "util/fs/tree.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

TEST(FolderTree, CreatesWithTheModeAndSaysWhatIsInTheWay) {
  pellux::testing::TempDataHome tmp;
  const fs::path deep = tmp.root() / "a" / "b" / "c";
  ASSERT_TRUE(create_folders(deep, kPrivateFolderMode).ok());
  for (const fs::path& p : {tmp.root() / "a", deep}) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  EXPECT_TRUE(create_folders(deep, kPrivateFolderMode).ok());

  std::ofstream(tmp.root() / "file") << "x";
  auto in_place = create_folders(tmp.root() / "file", kGameFolderMode);
  ASSERT_FALSE(in_place.ok());
  EXPECT_EQ(in_place.error(), "File exists (os error 17)");
  EXPECT_EQ(in_place.kind(), pellux::ErrorKind::Io);
  auto below = create_folders(tmp.root() / "file" / "sub", kGameFolderMode);
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "Not a directory (os error 20)");
}

TEST(FolderTree, RemovalNeverFollowsLinks) {
  pellux::testing::TempDataHome tmp;
  const fs::path outside = tmp.root() / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "precious") << "keep me";
  const fs::path tree = tmp.root() / "tree";
  fs::create_directories(tree / "a" / "b");
  std::ofstream(tree / "a" / "b" / "f") << "x";
  fs::create_directory_symlink(outside, tree / "a" / "dir-link");
  fs::create_symlink(outside / "precious", tree / "file-link");
  fs::create_directory_symlink(outside, tmp.root() / "top-link");
  std::ofstream(tmp.root() / "plain") << "x";

  for (const fs::path& p : {tree, tmp.root() / "top-link", tmp.root() / "plain", tmp.root() / "missing",
                            tmp.root() / "no" / "parent"}) {
    auto removed = remove_tree(p);
    ASSERT_TRUE(removed.ok()) << p << ": " << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  }
  std::ifstream in(outside / "precious");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_TRUE(fs::is_directory(outside / "kept"));
}

}  // namespace
