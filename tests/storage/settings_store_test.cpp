// The data folder layout and `settings.json`.
#include <sys/stat.h>

#include "records/codec.hpp"
#include "records/settings.hpp"
#include "storage/data_folder.hpp"
#include "storage/settings_store.hpp"
#include "support/default_settings.hpp"
#include "util/fs/atomic_file.hpp"
#include "store_fixture.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using pellux::testing::kDefaultSettingsFile;
using pellux::testing::StoreTest;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

// Checks the data folder layout and settings.json. ensure_data_layout creates the folder, the
// instances folder and a default settings file only when they are absent. load_settings recreates
// a missing file with defaults but reports any other read failure and leaves the file untouched.
// save_settings_body writes through the atomic-file path, which the rename hook can stop. mode_of
// keeps only the permission bits from stat and returns 0 when stat fails, so a missing path never
// matches an expected mode.
unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

class SettingsStore : public StoreTest {};

TEST_F(SettingsStore, FirstStartWritesExactDefaultsAndSecondKeepsFile) {
  ASSERT_FALSE(fs::exists(dir()));
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  EXPECT_EQ(read_file(dir() / "settings.json"), kDefaultSettingsFile);
  EXPECT_TRUE(fs::is_directory(dir() / "instances"));
  // The folder is private to the user: 0700 for the folder, 0600 for the file.
  EXPECT_EQ(mode_of(dir()), 0700u);
  EXPECT_EQ(mode_of(dir() / "settings.json"), 0600u);

  records::LauncherSettings mine;
  mine.width = 1920;
  ASSERT_TRUE(storage::save_settings_body(mine).ok());
  std::string saved = read_file(dir() / "settings.json");
  // A second start-up keeps the saved file instead of rewriting defaults.
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  EXPECT_EQ(read_file(dir() / "settings.json"), saved);

  auto loaded = storage::load_settings();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->width, 1920u);
}

TEST_F(SettingsStore, DeletedFileIsRecreatedWithDefaults) {
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  fs::remove(dir() / "settings.json");
  auto loaded = storage::load_settings();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, records::default_launcher_settings());
  EXPECT_EQ(read_file(dir() / "settings.json"), kDefaultSettingsFile);
}

TEST_F(SettingsStore, DamagedFileFailsEveryReadAndStaysIdentical) {
  struct Case {
    std::string content;
    std::string error;  // empty: the reader's own text for this content
  } cases[] = {
      {"{not json", ""},
      {std::string(kDefaultSettingsFile) + "x", ""},
      {std::string(kDefaultSettingsFile) + "\n{}", ""},
      {"{}", "missing field `memoryMinMb` at line 1 column 2"},
      {"{\"memoryMinMb\": \"\xFF\"}", "stream did not contain valid UTF-8"},
      {"", ""},
  };
  for (const auto& c : cases) {
    write_file(dir() / "settings.json", c.content);
    std::string expected = c.error;
    if (expected.empty()) {
      auto direct = records::from_text<records::LauncherSettings>(c.content);
      ASSERT_FALSE(direct.ok());
      expected = direct.error();
    }
    // Two rounds show the first failed read did not repair or replace the file.
    for (int round = 0; round < 2; ++round) {
      auto loaded = storage::load_settings();
      ASSERT_FALSE(loaded.ok()) << c.content;
      EXPECT_EQ(loaded.error(), expected);
    }
    ASSERT_TRUE(storage::ensure_data_layout().ok());  // a start-up never rewrites it either
    EXPECT_EQ(read_file(dir() / "settings.json"), c.content);
  }
}

TEST_F(SettingsStore, NamedPipeInPlaceOfTheFileFailsAtOnce) {
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  fs::remove(dir() / "settings.json");
  ASSERT_EQ(::mkfifo((dir() / "settings.json").c_str(), 0600), 0);
  auto loaded = storage::load_settings();
  ASSERT_FALSE(loaded.ok());
  // The pipe fails at once with an OS error instead of blocking the read, and it stays in place.
  EXPECT_EQ(loaded.error(), "Invalid argument (os error 22)");
  EXPECT_TRUE(fs::is_fifo(dir() / "settings.json"));  // not replaced by defaults
}

TEST_F(SettingsStore, SaveStoresAsGivenAndAnswersTheSameRecord) {
  records::LauncherSettings s;
  // Saving does not check the RAM rule: a 9000 minimum over a 1024 maximum is stored as given.
  s.memoryMinMb = 9000;
  s.memoryMaxMb = 1024;
  s.javaPath = "/opt/java/bin/java \"x\"";
  s.sessionLogsWindow = true;
  auto saved = storage::save_settings_body(s);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, s);
  EXPECT_EQ(read_file(dir() / "settings.json"), records::to_pretty(s));
  auto loaded = storage::load_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, s);
}

TEST_F(SettingsStore, ReadTextOrEmpty) {
  auto missing = storage::read_text_or_empty(home.root() / "absent.txt");
  ASSERT_TRUE(missing.ok());
  // A missing file reads as empty text rather than an error.
  EXPECT_EQ(*missing, "");
  // The literal is split so that \xFF does not take 'b' as a further hex digit; the invalid byte
  // is read back as U+FFFD.
  write_file(home.root() / "options.txt", "a\xFF" "b\n");
  auto lossy = storage::read_text_or_empty(home.root() / "options.txt");
  ASSERT_TRUE(lossy.ok());
  EXPECT_EQ(*lossy, "a\uFFFDb\n");
}

TEST_F(SettingsStore, InterruptedSaveKeepsOldFile) {
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  // Returning false stops every rename, so the save fails before replacing the file.
  util::set_before_rename_hook([](const fs::path&) { return false; });
  records::LauncherSettings s;
  s.width = 1;
  auto saved = storage::save_settings_body(s);
  util::set_before_rename_hook(nullptr);
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(read_file(dir() / "settings.json"), kDefaultSettingsFile);
  auto loaded = storage::load_settings();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // 1280 is the width in the untouched default file.
  EXPECT_EQ(loaded->width, 1280u);
}
