// Resource packs of an instance against the resource-pack line of its options.txt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "content_fixture.hpp"
#include "instance_content/resource_packs.hpp"
#include "support/peak_memory.hpp"
#include "support/zip_fixture.hpp"
#include "util/base64.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using namespace pellux::storage;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

using pellux::testing::make_zip;

// One expected row: a pack name, plus its index in the options list when the pack is enabled.
struct Expected {
  std::string name;
  std::optional<std::uint64_t> order;
};

// Checks the rows in order. A pack counts as enabled exactly when an order is expected, so a row
// with an order but no enabled flag fails, and so does the reverse.
void expect_packs(const std::vector<records::ResourcePackEntry>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size()) << records::to_compact(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].order, want[i].order) << got[i].name;
    // enabled is not compared to a separate value. It must agree with whether want carries an
    // order.
    EXPECT_EQ(got[i].enabled, want[i].order.has_value()) << got[i].name;
  }
}

// Both helpers build paths under the instance's game folder. Neither creates anything.
class ResourcePacks : public pellux::testing::ContentTest {
 protected:
  fs::path packs(const records::MinecraftInstance& inst) { return game(inst) / "resourcepacks"; }
  fs::path options(const records::MinecraftInstance& inst) { return game(inst) / "options.txt"; }
};

// The listing accepts folders, and zips whose extension matches in any case, so "Pack.ZIP" is a
// pack and readme.txt is not. Enabled packs come first, by their position in resourcePacks. The
// rest follow by name, ignoring case: C.zip, d.zip, e, Pack.ZIP.
TEST_F(ResourcePacks, OrderIconsAndKinds) {
  auto inst = make_instance("Old", "1.12.2");
  const fs::path p = packs(inst);
  write_file(p / "a" / "pack.png", "icon-a");
  make_zip(p / "b.zip", {{"pack.png", "icon-b"}});
  // The icon is taken only from pack.png at the zip's root. A nested copy leaves the pack without
  // an icon.
  make_zip(p / "C.zip", {{"assets/pack.png", "nested"}});
  // Icon bytes are encoded as found and always labelled image/png. Their content is not checked.
  make_zip(p / "d.zip", {{"pack.png", "\xff\xd8\xff\xe0 jpeg"}});
  make_zip(p / "Pack.ZIP", {{"pack.png", "upper"}});
  fs::create_directories(p / "e");
  write_file(p / "readme.txt", "not a pack");
  // Order values are indices in this list: b.zip is 0 and a is 1.
  write_file(options(inst), "version:1343\nresourcePacks:[\"b.zip\",\"a\"]\n");

  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"b.zip", 0}, {"a", 1}, {"C.zip", {}}, {"d.zip", {}}, {"e", {}}, {"Pack.ZIP", {}}});
  const auto& l = *listed;
  EXPECT_EQ(l[0].iconDataUrl, "data:image/png;base64," + util::base64_encode("icon-b"));
  EXPECT_EQ(l[1].iconDataUrl, "data:image/png;base64," + util::base64_encode("icon-a"));
  EXPECT_EQ(l[2].iconDataUrl, std::nullopt);
  EXPECT_EQ(l[3].iconDataUrl, "data:image/png;base64," + util::base64_encode("\xff\xd8\xff\xe0 jpeg"));
  EXPECT_EQ(l[4].iconDataUrl, std::nullopt);
  EXPECT_EQ(l[5].iconDataUrl, "data:image/png;base64," + util::base64_encode("upper"));
  // A pack with no order and no icon serializes both as null, not as absent keys.
  EXPECT_EQ(records::to_compact(l[4]), R"({"name":"e","enabled":false,"order":null,"iconDataUrl":null})");
}

// With no options.txt every pack is disabled, and they sort as A, b, c regardless of case.
TEST_F(ResourcePacks, WithoutOptionsEverythingIsDisabledByName) {
  auto inst = make_instance("Old", "1.12.2");
  for (const char* name : {"b", "A", "c"}) fs::create_directories(packs(inst) / name);
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"A", {}}, {"b", {}}, {"c", {}}});
}

// An icon of exactly kMaxPackIconBytes is kept, whether it sits in a folder or a zip. One byte
// more drops the icon but still lists the pack.
TEST_F(ResourcePacks, IconSizeLimit) {
  auto inst = make_instance("Old", "1.12.2");
  const std::string largest(kMaxPackIconBytes, 'i');
  const fs::path p = packs(inst);
  write_file(p / "f1" / "pack.png", largest);
  write_file(p / "f2" / "pack.png", largest + "i");
  make_zip(p / "z1.zip", {{"pack.png", largest}});
  make_zip(p / "z2.zip", {{"pack.png", largest + "i"}});
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 4u);
  const std::string url = util::data_url("image/png", largest);
  for (const auto& pack : *listed) {
    // The packs whose names contain '1' (f1, z1) hold the icon at the limit. The ones with '2'
    // hold the icon one byte over.
    if (pack.name.find('1') != std::string::npos) {
      EXPECT_EQ(pack.iconDataUrl, url) << pack.name;
    } else {
      EXPECT_EQ(pack.iconDataUrl, std::nullopt) << pack.name;
    }
  }
}

TEST_F(ResourcePacks, CurrentGamesNameFilePacksWithPrefix) {
  auto inst = make_instance("New", "1.20.1");
  fs::create_directories(packs(inst) / "a");
  make_zip(packs(inst) / "b.zip", {{"pack.mcmeta", "{}"}});
  fs::create_directories(packs(inst) / "vanilla2");
  write_file(options(inst), "resourcePacks:[\"vanilla\",\"file/b.zip\",\"fabric\",\"file/a\"]\n");
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"b.zip", 1}, {"a", 3}, {"vanilla2", {}}});
}

// On 1.12.2, names are compared bare. "file/a" matches no folder, and b takes order 1 from its
// position.
TEST_F(ResourcePacks, OldGamesCompareBareNamesOnly) {
  auto inst = make_instance("Old", "1.12.2");
  fs::create_directories(packs(inst) / "a");
  fs::create_directories(packs(inst) / "b");
  write_file(options(inst), "resourcePacks:[\"file/a\",\"b\"]\n");
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"b", 1}, {"a", {}}});
}

TEST_F(ResourcePacks, SetOldGameKeepsOtherLinesAndLineEndings) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  fs::create_directories(packs(inst) / "Pack B");
  const struct {
    std::string before;
    std::vector<std::string> enabled;
    std::string after;
  } cases[] = {
      {"a:1\r\nresourcePacks:[]\r\nincompatibleResourcePacks:[]\r\nb:2",
       {"x.zip", "x.zip", "missing.zip", "sub/y.zip", "", "."},
       "a:1\r\nresourcePacks:[\"x.zip\"]\r\nincompatibleResourcePacks:[]\r\nb:2\r\n"},
      {"a:1\n\n  resource_packs:[\"old\"]\nb:2\n", {"Pack B", "x.zip"},
       "a:1\n\nresource_packs:[\"Pack B\",\"x.zip\"]\nb:2\n"},
      {"\xEF\xBB\xBFresourcePacks:[\"old\"]\nresourcePacks:[]\n", {"./x.zip"},
       "resourcePacks:[\"x.zip\"]\nresourcePacks:[\"x.zip\"]\n"},
      {"fov:1.0", {}, "fov:1.0\nresourcePacks:[]\n"},
      {"", {"x.zip"}, "resourcePacks:[\"x.zip\"]\n"},
      // Bytes that are not UTF-8 stay as they were on the other lines.
      {"lastServer:caf\xe9\nresourcePacks:[]\n", {"x.zip"}, "lastServer:caf\xe9\nresourcePacks:[\"x.zip\"]\n"},
  };
  // Across these cases: duplicates, missing packs, sub paths, "" and "." are dropped. CRLF endings
  // and a missing final newline are repaired to match the file. An indented resource_packs key is
  // rewritten without its indent. A byte-order mark is removed and every resourcePacks line is
  // rewritten. "./x.zip" becomes "x.zip". A file without the line gets it appended.
  for (const auto& c : cases) {
    write_file(options(inst), c.before);
    auto set = set_instance_resourcepacks(inst.id, c.enabled);
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(read_file(options(inst)), c.after) << c.before;
    for (const auto& pack : *set) {
      auto at = std::find(c.enabled.begin(), c.enabled.end(), pack.name);
      // In the byte-order-mark case the request names "./x.zip", which is not found among the
      // listed names, yet x.zip comes back enabled. The check allows for that.
      EXPECT_EQ(pack.enabled, at != c.enabled.end() || (pack.name == "x.zip" && c.before.starts_with("\xEF")))
          << pack.name;
    }
  }
}

// On the current game, the "file/" entries that are removed leave their place to the new ones. For
// example, file/old at index 1 is replaced by file/x.zip and file/a, ahead of fabric. Game ids
// keep their positions, and new entries go at the end when no file entry existed.
TEST_F(ResourcePacks, SetCurrentGameKeepsGameIdsInPlace) {
  auto inst = make_instance("New", "1.20.1");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  fs::create_directories(packs(inst) / "a");
  fs::create_directories(packs(inst) / "old");
  const struct {
    std::string before;
    std::vector<std::string> enabled;
    std::string after;
  } cases[] = {
      {"resourcePacks:[\"vanilla\",\"file/old\",\"fabric\",\"file/gone.zip\"]\n", {"x.zip", "a"},
       "resourcePacks:[\"vanilla\",\"file/x.zip\",\"file/a\",\"fabric\"]\n"},
      // A bare pack name written by an older launcher is a player pack, not a game id.
      {"resourcePacks:[\"vanilla\",\"old\"]\n", {}, "resourcePacks:[\"vanilla\"]\n"},
      {"resourcePacks:[\"vanilla\",\"programmer_art\"]\n", {"a"},
       "resourcePacks:[\"vanilla\",\"programmer_art\",\"file/a\"]\n"},
      {"", {"a"}, "resourcePacks:[\"file/a\"]\n"},
      // Built-in ids stay where they are even when a player's folder bears the same name.
      {"resourcePacks:[\"vanilla\",\"fabric\",\"file/old\"]\n", {"vanilla", "a"},
       "resourcePacks:[\"vanilla\",\"fabric\",\"file/vanilla\",\"file/a\"]\n"},
      {"resourcePacks:[\"vanilla\",\"programmer_art\"]\n", {},
       "resourcePacks:[\"vanilla\",\"programmer_art\"]\n"},
      // A bare name the pack list never shows (a plain file, a link to a folder) is the game's.
      {"resourcePacks:[\"vanilla\",\"notes.txt\",\"linked\",\"old\"]\n", {"a"},
       "resourcePacks:[\"vanilla\",\"notes.txt\",\"linked\",\"file/a\"]\n"},
  };
  // These folders and the link are created after the cases are defined but before any of them run.
  // Every case therefore sees folders named vanilla and programmer_art, a plain file and a linked
  // folder.
  fs::create_directories(packs(inst) / "vanilla");
  fs::create_directories(packs(inst) / "programmer_art");
  write_file(packs(inst) / "notes.txt", "notes");
  // The link points to a folder but is not shown in the pack list. That is why the last case keeps
  // "linked" as a game id.
  fs::create_directory_symlink(packs(inst) / "a", packs(inst) / "linked");
  for (const auto& c : cases) {
    write_file(options(inst), c.before);
    auto set = set_instance_resourcepacks(inst.id, c.enabled);
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(read_file(options(inst)), c.after) << c.before;
  }
  // Listing reads back the bare "vanilla" as the game's own id. Only file/a is enabled, at index
  // 1.
  write_file(options(inst), "resourcePacks:[\"vanilla\",\"file/a\"]\n");
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok());
  // The game's own "vanilla" entry does not enable the folder of that name.
  expect_packs(*listed, {{"a", 1}, {"old", {}}, {"programmer_art", {}}, {"vanilla", {}}, {"x.zip", {}}});
}

// Rewriting keeps the existing file's permission bits (0640 here).
TEST_F(ResourcePacks, SetKeepsTheModeOfOptionsTxt) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  write_file(options(inst), "resourcePacks:[]\n");
  ::chmod(options(inst).c_str(), 0640);
  ASSERT_TRUE(set_instance_resourcepacks(inst.id, {"x.zip"}).ok());
  struct stat st {};
  ASSERT_EQ(::stat(options(inst).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A file the game has not written yet is made readable like the game's own.
  fs::remove(options(inst));
  // When options.txt is missing, the new file is created with mode 0644.
  ASSERT_TRUE(set_instance_resourcepacks(inst.id, {"x.zip"}).ok());
  ASSERT_EQ(::stat(options(inst).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A symlinked options.txt is written through. The link stays a link, and the shared target keeps
// mode 0604.
TEST_F(ResourcePacks, SharedOptionsStayLinkedReadOnlyOnesAreRefused) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  const fs::path shared = home.root() / "shared" / "options.txt";
  write_file(shared, "fov:1.0\nresourcePacks:[]\n");
  ::chmod(shared.c_str(), 0604);
  // The link replaces the instance's own options.txt, so every read and write goes to the shared
  // file.
  fs::create_symlink(shared, options(inst));
  auto set = set_instance_resourcepacks(inst.id, {"x.zip"});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(fs::is_symlink(options(inst)));
  EXPECT_EQ(read_file(shared), "fov:1.0\nresourcePacks:[\"x.zip\"]\n");
  EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0604));

  fs::remove(options(inst));
  write_file(options(inst), "resourcePacks:[]\n");
  ::chmod(options(inst).c_str(), 0444);
  auto refused = set_instance_resourcepacks(inst.id, {"x.zip"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
  EXPECT_EQ(read_file(options(inst)), "resourcePacks:[]\n");
  EXPECT_EQ(fs::status(options(inst)).permissions(), fs::perms(0444));
}

// A FIFO in place of options.txt must not block. Listing goes on as if the file had no pack list,
// and the set call fails with EINVAL, leaving the FIFO in place.
TEST_F(ResourcePacks, NamedPipeOptionsNeverBlock) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  ASSERT_EQ(::mkfifo(options(inst).c_str(), 0600), 0);
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"x.zip", {}}});
  auto set = set_instance_resourcepacks(inst.id, {"x.zip"});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "Invalid argument (os error 22)");
  EXPECT_TRUE(fs::is_fifo(options(inst)));
}

// An options.txt past its ceiling (here 256 MiB, sparse) is never read whole: the listing goes on
// without it and holds none of it in memory; a change is refused and leaves the file as it is.
TEST_F(ResourcePacks, OptionsPastTheCeilingAreNotRead) {
  // The file keeps its pack line at the start. Resizing to 256 MiB pads it with zeros, so the pack
  // line would still be found if the file were read.
  constexpr std::uintmax_t kMiB = 1024 * 1024;
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  write_file(options(inst), "resourcePacks:[\"x.zip\"]\n");
  fs::resize_file(options(inst), 256 * kMiB);
  pellux::testing::reset_peak_rss();
  const long before = pellux::testing::rss_kib();
  auto listed = list_instance_resourcepacks(inst.id);
  // Peak resident memory is measured across the listing only. Growth under 16 MiB shows that the
  // 256 MiB file was not loaded.
  const long grown_kib = pellux::testing::peak_rss_kib() - before;
  ASSERT_TRUE(listed.ok()) << listed.error();
  // x.zip comes back without an order, which proves the over-limit file was ignored, not parsed.
  expect_packs(*listed, {{"x.zip", {}}});
  EXPECT_LT(grown_kib, 16 * 1024);

  auto set = set_instance_resourcepacks(inst.id, {"x.zip"});
  ASSERT_FALSE(set.ok());
  // The refusal names the 16 MiB limit, and the file keeps its size.
  EXPECT_EQ(set.error(), "Fichier trop volumineux: options.txt (limite 16 Mio).");
  EXPECT_EQ(fs::file_size(options(inst)), 256 * kMiB);

  // At the ceiling it is still read.
  fs::resize_file(options(inst), 16 * kMiB);
  listed = list_instance_resourcepacks(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  expect_packs(*listed, {{"x.zip", 0}});
}

// One unsafe name refuses the whole request, even though x.zip is valid, and the CRLF file stays
// byte for byte as it was.
TEST_F(ResourcePacks, ClimbingNameFailsBeforeWriting) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  const std::string before = "resourcePacks:[\"x.zip\"]\r\n";
  write_file(options(inst), before);
  auto set = set_instance_resourcepacks(inst.id, {"x.zip", "../x.zip"});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "Chemin dangereux interdit: ../x.zip");
  EXPECT_EQ(read_file(options(inst)), before);
}

TEST_F(ResourcePacks, ReadBackDifferenceIsReported) {
  auto inst = make_instance("Old", "1.12.2");
  make_zip(packs(inst) / "x.zip", {{"pack.mcmeta", "{}"}});
  write_file(options(inst), "resourcePacks:[]\n");
  // The game rewrites the file between our write and the read-back.
  util::set_before_rename_hook([](const fs::path& temp) {
    write_file(temp, "resourcePacks:[\"other\",\"q\\\"\"]\n");
    return true;
  });
  auto set = set_instance_resourcepacks(inst.id, {"x.zip"});
  ASSERT_FALSE(set.ok());
  // The error quotes both lists. A quote inside a name is shown escaped, as \".
  EXPECT_EQ(set.error(),
            "Minecraft options.txt n'a pas conservé la liste demandée (attendu [\"x.zip\"], lu [\"other\", "
            "\"q\\\"\"]).");
}

// A plain file named resourcepacks makes folder creation fail with EEXIST, for both listing and
// setting. The set call fails before options.txt is touched.
TEST_F(ResourcePacks, PlainFileInPlaceOfTheFolder) {
  auto inst = make_instance("Old", "1.12.2");
  fs::remove_all(packs(inst));
  write_file(packs(inst), "not a folder");
  write_file(options(inst), "resourcePacks:[]\n");
  auto listed = list_instance_resourcepacks(inst.id);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "File exists (os error 17)");
  auto set = set_instance_resourcepacks(inst.id, {});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(options(inst)), "resourcePacks:[]\n");
}

// A well-formed but unknown id and a climbing id both give "Instance introuvable." rather than an
// OS error.
TEST_F(ResourcePacks, UnknownInstance) {
  auto set = set_instance_resourcepacks("3f1d2c4e-0000-4000-8000-000000000000", {});
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "Instance introuvable.");
  auto bad = list_instance_resourcepacks("../escape");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Instance introuvable.");
}

}  // namespace
