// Atomic writes and the permission bits they give: private store files, game files that keep
// their mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_data_home.hpp"
#include "util/fs/atomic_file.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(AtomicModes, StoreFilesArePrivateGameFilesKeepTheirMode) {
  pellux::testing::TempDataHome tmp;
  const fs::path dir = tmp.root();
  std::ofstream(dir / "options.txt") << "old";
  ::chmod((dir / "options.txt").c_str(), 0640);
  std::ofstream(dir / "settings.json") << "old";
  ::chmod((dir / "settings.json").c_str(), 0644);

  const mode_t umask_before = ::umask(0077);  // the new file's bits must not depend on it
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

}  // namespace
