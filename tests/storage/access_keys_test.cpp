// `server-access-keys.json` and its cleaning rules.
#include "storage/access_keys.hpp"
#include "storage/data_folder.hpp"
#include "store_fixture.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using pellux::testing::StoreTest;
using pellux::testing::read_file;
using pellux::testing::write_file;
using Keys = std::vector<std::string>;

class AccessKeys : public StoreTest {
 protected:
  // The keys file sits directly in the data folder.
  fs::path file() const { return dir() / "server-access-keys.json"; }
};

TEST_F(AccessKeys, LoadCleansWithoutTrimming) {
  // A missing file loads as an empty list, not as an error.
  auto none = storage::load_server_access_keys();
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  write_file(file(), "[\"B\", \"a\", \"B\", \"  \", \"\", \" k \", \"\u3000\"]");
  auto keys = storage::load_server_access_keys();
  ASSERT_TRUE(keys.ok()) << keys.error();
  // Duplicates and blank entries, including the one holding only U+3000, are dropped and the rest
  // sorted by byte value, but loading does not trim " k ".
  EXPECT_EQ(*keys, (Keys{" k ", "B", "a"}));
}

TEST_F(AccessKeys, DamagedFileReadsEmptyAndIsKeptAside) {
  // A wrong top-level shape, a non-string entry, a truncated array and trailing text each count as
  // damage.
  for (std::string damaged : {"{\"keys\": [\"a\"]}", "[\"a\", 1]", "[\"a\"", "[\"a\"] x"}) {
    write_file(file(), damaged);
    auto keys = storage::load_server_access_keys();
    ASSERT_TRUE(keys.ok()) << damaged;
    EXPECT_TRUE(keys->empty()) << damaged;
    EXPECT_EQ(read_file(file()), damaged);
    // Each damaged load overwrites the .corrupt copy with the latest text.
    EXPECT_EQ(read_file(dir() / "server-access-keys.json.corrupt"), damaged);
  }
  ASSERT_TRUE(storage::save_server_access_keys({"new"}).ok());
  // Saving does not touch the .corrupt copy.
  EXPECT_EQ(read_file(dir() / "server-access-keys.json.corrupt"), "[\"a\"] x");
}

TEST_F(AccessKeys, UnreadableBytesFail) {
  write_file(file(), "[\"\xFF\"]");
  auto keys = storage::load_server_access_keys();
  ASSERT_FALSE(keys.ok());
  // Invalid UTF-8 is an error, unlike the damage cases above.
  EXPECT_EQ(keys.error(), "stream did not contain valid UTF-8");
}

TEST_F(AccessKeys, SaveTrimsSortsAndDedups) {
  struct Case {
    Keys given;
    std::string file;
  } cases[] = {
      {{"k", " k\t"}, "[\n  \"k\"\n]"},
      {{}, "[]"},
      {{"  ", ""}, "[]"},
      {{"b", "B", "ab", "a"}, "[\n  \"B\",\n  \"a\",\n  \"ab\",\n  \"b\"\n]"},
      {{"quote\"d"}, "[\n  \"quote\\\"d\"\n]"},
  };
  // Saving trims keys, drops blanks, sorts by byte ("B" before "a") and then removes duplicates,
  // so "k" and " k\t" become one; output uses two-space indentation, or "[]" when empty.
  for (const auto& c : cases) {
    ASSERT_TRUE(storage::save_server_access_keys(c.given).ok());
    EXPECT_EQ(read_file(file()), c.file);
  }
}

TEST_F(AccessKeys, UpdateUnderLock) {
  ASSERT_TRUE(storage::save_server_access_keys({"a"}).ok());
  // The callback's " b " is trimmed when saved.
  ASSERT_TRUE(storage::update_server_access_keys([](Keys& k) { k.push_back(" b "); }).ok());
  EXPECT_EQ(*storage::load_server_access_keys(), (Keys{"a", "b"}));
}

TEST_F(AccessKeys, DeclinedUpdateWritesNothing) {
  write_file(file(), "[\"b\", \"a\"]");
  // Returning false skips the write even though the list was cleared.
  ASSERT_TRUE(storage::update_server_access_keys_if([](Keys& k) {
    k.clear();
    return false;
  }).ok());
  EXPECT_EQ(read_file(file()), "[\"b\", \"a\"]");
  ASSERT_TRUE(storage::update_server_access_keys_if([](Keys& k) {
    // The callback receives the loaded list sorted, as ["a", "b"], so pop_back drops "b".
    k.pop_back();
    return true;
  }).ok());
  EXPECT_EQ(read_file(file()), "[\n  \"a\"\n]");
}
