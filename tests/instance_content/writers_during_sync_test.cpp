// The launcher's writers of an instance's options and packs while the instance's profile syncs:
// refused at once with one text, nothing written; once the sync has ended they work again.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "content_fixture.hpp"
#include "instance_content/options_file.hpp"
#include "instance_content/resource_packs.hpp"
#include "support/held_folder_lock.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using pellux::testing::HeldFolderLock;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

const std::string kSyncing = "Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.";
const std::string kOptions = "fov:0.5\nkey_key.jump:key.keyboard.space\nresourcePacks:[]\n";

class WritersDuringSync : public pellux::testing::ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    synced = make_instance("Serveur", "1.20.1");
    other = make_instance("Perso", "1.20.1");
    write_file(game(synced) / "options.txt", kOptions);
    write_file(game(synced) / "resourcepacks" / "a.zip", "zip");
    write_file(game(other) / "options.txt", "key_key.jump:key.keyboard.j\n");
    write_file(chosen(), "fov:1.0\nkey_key.jump:key.keyboard.space\n");
  }
  fs::path chosen() const { return home.root() / "chosen" / "options.txt"; }

  // The synced instance's game folder as names and bytes.
  std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(game(synced))) {
      std::string line = entry.path().lexically_relative(game(synced)).string();
      if (entry.is_regular_file()) line += "=" + read_file(entry.path());
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  records::MinecraftInstance synced, other;
};

// What the writers are given: the syncing instance, another one, and the file chosen to import.
struct Scene {
  std::string synced, other;
  fs::path chosen;
};

// The outcome of a writer without its value.
template <class T>
Status outcome(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return {};
}

struct Writer {
  const char* name;
  std::function<Status(const Scene&)> write;
};

const Writer kWriters[] = {
    {"resource packs", [](const Scene& s) { return outcome(set_instance_resourcepacks(s.synced, {"a.zip"})); }},
    {"import check", [](const Scene& s) { return check_options_import(s.synced); }},
    {"import", [](const Scene& s) { return import_instance_options(s.synced, s.chosen); }},
    {"copy into it", [](const Scene& s) { return outcome(copy_instance_options(s.other, s.synced)); }},
};

TEST_F(WritersDuringSync, AreRefusedWhileTheSyncHoldsTheInstanceAndWorkAfter) {
  const std::vector<std::string> before = snapshot();
  const Scene scene{synced.id, other.id, chosen()};
  for (const Writer& writer : kWriters) {
    HeldFolderLock sync(game(synced).parent_path());
    Status refused = writer.write(scene);
    if (refused.ok()) {
      ADD_FAILURE() << writer.name << " wrote during the sync";
      continue;
    }
    EXPECT_EQ(refused.error(), kSyncing) << writer.name;
    EXPECT_EQ(refused.kind(), ErrorKind::Locked) << writer.name;
    EXPECT_EQ(snapshot(), before) << writer.name;
  }
  for (const Writer& writer : kWriters) {
    Status done = writer.write(scene);
    EXPECT_TRUE(done.ok()) << writer.name << ": " << done.error();
  }
  EXPECT_EQ(read_file(game(synced) / "options.txt"), "fov:1.0\nkey_key.jump:key.keyboard.j\n");
  EXPECT_EQ(read_file(game(synced) / "options.txt.pellux-backup"), "fov:1.0\nkey_key.jump:key.keyboard.space\n");
}

// Only the instance written to counts: its options may still be copied out to another one.
TEST_F(WritersDuringSync, CopyingOutOfASyncingInstanceStillWorks) {
  HeldFolderLock sync(game(synced).parent_path());
  auto copied = copy_instance_options(synced.id, other.id);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(read_file(game(other) / "options.txt"), "key_key.jump:key.keyboard.space\n");
  EXPECT_EQ(read_file(game(synced) / "options.txt"), kOptions);
}

}  // namespace
