// Folder trees: creation with a mode, and removal that never follows a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <fstream>

#include "support/files.hpp"
#include "support/temp_data_home.hpp"
#include "util/fs/tree.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

// The first new folder and the deepest one both get 0700, so the mode is applied to intermediate
// levels too. Calling again on the existing tree still succeeds.
TEST(FolderTree, CreatesWithTheModeAndSaysWhatIsInTheWay) {
  pellux::testing::TempDataHome tmp;
  const fs::path deep = tmp.root() / "a" / "b" / "c";
  ASSERT_TRUE(create_folders(deep, kPrivateFolderMode).ok());
  for (const fs::path& p : {tmp.root() / "a", deep}) {
    struct stat st;
    // Masking with 0777 drops the file-type and setuid, setgid and sticky bits, so only permission
    // bits are compared.
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  EXPECT_TRUE(create_folders(deep, kPrivateFolderMode).ok());

  std::ofstream(tmp.root() / "file") << "x";
  // A file at the path itself gives EEXIST with the Io kind, and a file standing as a parent gives
  // ENOTDIR, so the two cases carry distinct system texts.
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
  // Links to outside are placed at three depths: a folder link inside the tree, a file link at its
  // top, and a link that is itself a path to remove.
  fs::create_directory_symlink(outside, tree / "a" / "dir-link");
  fs::create_symlink(outside / "precious", tree / "file-link");
  fs::create_directory_symlink(outside, tmp.root() / "top-link");
  std::ofstream(tmp.root() / "plain") << "x";

  // All five removals succeed, including a missing path and one whose parent is missing, so a path
  // that is already gone counts as removed.
  for (const fs::path& p : {tree, tmp.root() / "top-link", tmp.root() / "plain", tmp.root() / "missing",
                            tmp.root() / "no" / "parent"}) {
    auto removed = remove_tree(p);
    ASSERT_TRUE(removed.ok()) << p << ": " << removed.error();
    // symlink_status looks at the path itself, so a dangling link left behind would still count as
    // existing, where plain exists would follow it and miss it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  }
  // The file and folder reachable through the links survive, so the links were removed as links
  // and not followed.
  std::ifstream in(outside / "precious");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_TRUE(fs::is_directory(outside / "kept"));
}

}  // namespace

namespace {

// This predicate decides which names the sweep may treat as its own; here, any name ending in .x.
bool ends_in_x(std::string_view name) { return name.ends_with(".x"); }

TEST(StaleTemporaries, OnlyOurNamesUntouchedForTheStaleAgeGo) {
  pellux::testing::TempDataHome tmp;
  const fs::path folder = tmp.root() / "folder";
  fs::create_directories(folder / "old-folder.x" / "inside");
  std::ofstream(tmp.root() / "precious") << "keep me";
  fs::create_symlink(tmp.root() / "precious", folder / "old-link.x");
  std::ofstream(folder / "old.x") << "left by a killed write";
  std::ofstream(folder / "fresh.x") << "being written now";
  std::ofstream(folder / "old-foreign.y") << "not ours";
  // Five seconds past kStaleTemporaryAge makes the aged entries stale, while fresh.x is set one
  // minute short of the age, so the cut-off falls between them.
  const std::chrono::seconds stale = kStaleTemporaryAge + std::chrono::seconds(5);
  for (const char* name : {"old-folder.x", "old-link.x", "old.x", "old-foreign.y"}) {
    pellux::testing::age_file(folder / name, stale);
  }
  pellux::testing::age_file(folder / "fresh.x", kStaleTemporaryAge - std::chrono::seconds(60));

  // Stale .x entries go whatever their type: a folder with contents, a symlink or a file. The link
  // goes without touching precious, and the stale .y file stays because the predicate rejects it.
  sweep_stale_temporaries(folder, ends_in_x);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"fresh.x", "old-foreign.y"}));
  EXPECT_TRUE(fs::exists(tmp.root() / "precious"));

  // The seam shortens the age: the fresh one goes too.
  seams::set_stale_temporary_age(std::chrono::seconds(0));
  sweep_stale_temporaries(folder, ends_in_x);
  // Resetting right after the shortened sweep means later sweeps see the normal age again.
  seams::reset_stale_temporary_age();
  EXPECT_FALSE(fs::exists(folder / "fresh.x"));
  sweep_stale_temporaries(tmp.root() / "missing", ends_in_x);  // nothing to do, no failure
}

// A temporary name needs a leading dot, a non-empty name, the marker, then exactly 12 lowercase
// hex digits. An uppercase digit, 11 or 13 digits, no leading dot, or another suffix each fail.
TEST(StaleTemporaries, TemporaryNamesHaveTheirWritersExactForm) {
  // Only 0-9 and lowercase a-f count as digits, which is why the case ending in B is rejected.
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".settings.json.tmp-0123456789ab", true},
      {".a.tmp-0123456789ab", true},
      {"..tmp-0123456789ab", false},  // no file name between the dot and the mark
      {".tmp-0123456789ab", false},
      {"settings.json.tmp-0123456789ab", false},
      {".settings.json.tmp-0123456789aB", false},
      {".settings.json.tmp-0123456789a", false},
      {".settings.json.tmp-0123456789abc", false},
      {".settings.json.corrupt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_sibling(c.name, ".tmp-", 12, hex), c.ours) << c.name;
}

}  // namespace
