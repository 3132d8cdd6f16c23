// Screenshots gallery, mod listing and the instance icon.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/picture_heads.hpp"
#include "content_fixture.hpp"
#include "instance_content/instance_icon.hpp"
#include "instance_content/mods.hpp"
#include "instance_content/screenshots.hpp"
#include "support/peak_memory.hpp"
#include "util/base64.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using namespace pellux::storage;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

class Screenshots : public pellux::testing::ContentTest {};

// Only png, jpg, jpeg and webp files are listed, with the extension matched in any case. A folder
// named x.png, the gif, the text file, the extensionless file, the dot file and the symlink are
// all left out, which leaves 4 files.
TEST_F(Screenshots, AcceptedImagesNewestFirstAsDataUrls) {
  auto inst = make_instance("Shots", "1.20.1");
  const fs::path shots = game(inst) / "screenshots";
  fs::create_directories(shots / "x.png");
  // 1714587723 is 2024-05-01T18:22:03Z.
  const struct {
    const char* name;
    std::string bytes;
    long nanos;
  } files[] = {
      {"shot.PNG", "png-bytes", 0},      {"a.jpg", "jpg", 125000000}, {"b.jpeg", "jpeg", 500000000},
      {"c.webp", "webp", 1000},          {"d.gif", "gif", 900000000}, {"notes.txt", "t", 900000000},
      {"noext", "n", 900000000},         {".png", "hidden", 900000000},
  };
  // All eight files share one second and differ only in nanoseconds. Sorting newest first gives
  // b.jpeg (.5), a.jpg (.125), c.webp (1000 ns) and shot.PNG (0).
  for (const auto& f : files) {
    write_file(shots / f.name, f.bytes);
    set_mtime(shots / f.name, 1714587723, f.nanos);
  }
  fs::create_symlink(shots / "shot.PNG", shots / "link.png");

  auto listed = list_instance_screenshots(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 4u);
  const auto& l = *listed;
  EXPECT_EQ(l[0].name, "b.jpeg");
  EXPECT_EQ(l[0].modifiedAt, "2024-05-01T18:22:03.500+00:00");
  EXPECT_EQ(l[0].dataUrl, "data:image/jpeg;base64," + util::base64_encode("jpeg"));
  EXPECT_EQ(l[1].name, "a.jpg");
  EXPECT_EQ(l[1].modifiedAt, "2024-05-01T18:22:03.125+00:00");
  EXPECT_EQ(l[2].name, "c.webp");
  // 1000 ns shows as six fraction digits (.000001), while 500000000 ns shows as three (.500). A
  // whole second shows no fraction at all.
  EXPECT_EQ(l[2].modifiedAt, "2024-05-01T18:22:03.000001+00:00");
  EXPECT_EQ(l[2].dataUrl, "data:image/webp;base64," + util::base64_encode("webp"));
  // Without a fraction the same second counts as older.
  EXPECT_EQ(l[3].name, "shot.PNG");
  EXPECT_EQ(l[3].modifiedAt, "2024-05-01T18:22:03+00:00");
  EXPECT_EQ(l[3].dataUrl, "data:image/png;base64," + util::base64_encode("png-bytes"));
}

// Seconds far past 2038, and negative seconds, must still sort and format. The future file comes
// first and the 1901 file comes last.
TEST_F(Screenshots, DatesOutsideTheClockRangeStillList) {
  auto inst = make_instance("Shots", "1.20.1");
  const fs::path shots = game(inst) / "screenshots";
  write_file(shots / "future.png", "f");
  set_mtime(shots / "future.png", 10413792000, 5000000);  // 2300-01-01
  write_file(shots / "today.png", "t");
  set_mtime(shots / "today.png", 1714587723, 0);
  write_file(shots / "early.png", "e");
  set_mtime(shots / "early.png", -2147483648, 0);  // the oldest an ext4 time holds: 1901
  auto listed = list_instance_screenshots(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].name, "future.png");
  EXPECT_EQ((*listed)[0].modifiedAt, "2300-01-01T00:00:00.005+00:00");
  EXPECT_EQ((*listed)[1].modifiedAt, "2024-05-01T18:22:03+00:00");
  EXPECT_EQ((*listed)[2].modifiedAt, "1901-12-13T20:45:52+00:00");
}

// One file past its ceiling is left out; it hides none of the others.
TEST_F(Screenshots, AnOversizedFileIsLeftOutAndTheOthersShow) {
  auto inst = make_instance("Shots", "1.20.1");
  const fs::path shots = game(inst) / "screenshots";
  // The three small files get mtimes 0, 1 and 2 seconds after the base, so s2.png is the newest of
  // them.
  for (int i = 0; i < 3; ++i) {
    const std::string name = "s" + std::to_string(i) + ".png";
    write_file(shots / name, "small");
    set_mtime(shots / name, 1714587723 + i, 0);
  }
  write_file(shots / "huge.png", "");
  // huge.png is newest by mtime but one byte over kScreenshotCeiling. Leaving it out must not
  // remove any other file.
  fs::resize_file(shots / "huge.png", util::kScreenshotCeiling + 1);  // sparse
  set_mtime(shots / "huge.png", 1714587800, 0);
  write_file(shots / "edge.png", "");
  fs::resize_file(shots / "edge.png", util::kScreenshotCeiling);  // at the ceiling it is still listed
  set_mtime(shots / "edge.png", 1714587700, 0);
  auto listed = list_instance_screenshots(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> names;
  for (const auto& shot : *listed) names.push_back(shot.name);
  // edge.png is exactly at the ceiling and stays in the list. Its older mtime puts it last.
  EXPECT_EQ(names, (std::vector<std::string>{"s2.png", "s1.png", "s0.png", "edge.png"}));
}

// The answer carries every image whole: past its budget the newest are kept, and an older file
// that still fits comes too.
TEST_F(Screenshots, TheAnswerKeepsToItsBudgetNewestFirst) {
  auto inst = make_instance("Shots", "1.20.1");
  const fs::path shots = game(inst) / "screenshots";
  // Twelve sparse 8 MiB files, one second apart, so big11.png is the newest.
  constexpr std::uint64_t kShot = 8 * util::kMiB;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "big" + std::to_string(i) + ".png";
    write_file(shots / name, "");
    fs::resize_file(shots / name, kShot);
    set_mtime(shots / name, 1714587723 + i, 0);
  }
  write_file(shots / "oldest.png", "tiny");
  set_mtime(shots / "oldest.png", 1714500000, 0);
  // Base64 of 8388608 bytes is 2796203 groups, or 11184812 chars: kShot/3*4 gives 11184808, and
  // the +4 covers the last two leftover bytes. Adding the 22-char prefix gives 11184834.
  const std::uint64_t one_url = std::string("data:image/png;base64,").size() + kShot / 3 * 4 + 4;
  // A budget of two such URLs plus 1024 bytes admits big11 and big10, refuses big9, and still has
  // room for oldest.png's 30-char URL.
  instance_content::testing::set_screenshot_list_budget(2 * one_url + 1024);

  pellux::testing::reset_peak_rss();
  const long before = pellux::testing::rss_kib();
  auto listed = list_instance_screenshots(inst.id);
  const long grown_kib = pellux::testing::peak_rss_kib() - before;
  // The budget is restored before any assertion can return early, so later tests see the default.
  instance_content::testing::reset_screenshot_list_budget();
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> names;
  for (const auto& shot : *listed) names.push_back(shot.name);
  EXPECT_EQ(names, (std::vector<std::string>{"big11.png", "big10.png", "oldest.png"}));
  // Two data URLs and one file being encoded, not twelve.
  EXPECT_LT(grown_kib, 64 * 1024);
}

// Listing creates the missing screenshots folder and returns an empty list, which serializes as
// [].
TEST_F(Screenshots, MissingFolderIsCreatedAndEmpty) {
  auto inst = make_instance("Shots", "1.20.1");
  auto listed = list_instance_screenshots(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(fs::is_directory(game(inst) / "screenshots"));
  EXPECT_EQ(records::to_compact(*listed), "[]");
}

// A plain file in place of the folder is reported with EEXIST and left untouched.
TEST_F(Screenshots, PlainFileInPlaceOfTheFolder) {
  auto inst = make_instance("Shots", "1.20.1");
  write_file(game(inst) / "screenshots", "not a folder");
  auto listed = list_instance_screenshots(inst.id);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "File exists (os error 17)");  // as every other folder creation says
  EXPECT_EQ(read_file(game(inst) / "screenshots"), "not a folder");
}

// Bad ids are refused before anything is created, so neither folder appears under the data folder.
TEST_F(Screenshots, InvalidInstanceIdTouchesNothing) {
  for (const char* id : {"", ".", "..", "a/b", "..\\x"}) {
    auto listed = list_instance_screenshots(id);
    ASSERT_FALSE(listed.ok()) << id;
    EXPECT_EQ(listed.error(), "Instance introuvable.");
  }
  EXPECT_FALSE(fs::exists(dir() / "screenshots"));
  EXPECT_FALSE(fs::exists(dir() / "minecraft"));
}

// Paths that climb out or are absolute get the dangerous-path error. Names with a folder part,
// empty names and "." get the invalid-name error. A valid name that is missing gets the OS error.
TEST_F(Screenshots, DeleteChecksTheNameFirst) {
  auto inst = make_instance("Shots", "1.20.1");
  const fs::path shots = game(inst) / "screenshots";
  write_file(shots / "a.png", "a");
  write_file(shots / "b.txt", "b");
  write_file(game(inst) / "x.png", "outside");
  const struct {
    const char* name;
    const char* error;
  } refused[] = {
      {"../x.png", "Chemin dangereux interdit: ../x.png"},
      {"/etc/passwd", "Chemin dangereux interdit: /etc/passwd"},
      {"sub/a.png", "Nom de screenshot invalide."},
      {"", "Nom de screenshot invalide."},
      {".", "Nom de screenshot invalide."},
      {"missing.png", "No such file or directory (os error 2)"},
  };
  for (const auto& c : refused) {
    auto r = delete_instance_screenshot(inst.id, c.name);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(fs::exists(game(inst) / "x.png"));

  // "./a.png" is accepted as a.png, and the call returns true once the file is removed.
  auto removed = delete_instance_screenshot(inst.id, "./a.png");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(fs::exists(shots / "a.png"));
  // A file the list never shows is not reached by its name.
  auto other = delete_instance_screenshot(inst.id, "b.txt");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(shots / "b.txt"));
}

class Mods : public pellux::testing::ContentTest {};

// Only regular files ending in .jar, or in .jar.disabled with any casing of the last part, are
// listed. Display names drop those endings and turn '-' and '_' into spaces, so Lithium.JAR and
// x.jar.DISABLED keep their full names. Rows sort by display name, ignoring case.
TEST_F(Mods, NamesStatesAndOrder) {
  auto inst = make_instance("Mods", "1.20.1");
  const fs::path mods = game(inst) / "mods";
  for (const char* name : {"fabric-api_0.92.jar", "Sodium.jar.disabled", "x.jar.DISABLED", "b.jar", "A.jar",
                           "c.jar.jar", "Lithium.JAR", "readme.txt"}) {
    write_file(mods / name, std::string("12345"));
  }
  // A.jar is rewritten at 1234 bytes, so its size can be told apart from the others' 5.
  write_file(mods / "A.jar", std::string(1234, 'a'));
  // A folder with a .jar name and a symlink to a jar are both left out.
  fs::create_directories(mods / "old.jar");
  fs::create_symlink(mods / "b.jar", mods / "link.jar");

  auto listed = list_instance_mods(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  const struct {
    const char* name;
    const char* file;
    bool enabled;
  } expected[] = {
      {"A", "A.jar", true},
      {"b", "b.jar", true},
      {"c", "c.jar.jar", true},
      {"fabric api 0.92", "fabric-api_0.92.jar", true},
      {"Lithium.JAR", "Lithium.JAR", true},
      {"Sodium", "Sodium.jar.disabled", false},
      {"x.jar.DISABLED", "x.jar.DISABLED", false},
  };
  ASSERT_EQ(listed->size(), std::size(expected));
  for (std::size_t i = 0; i < listed->size(); ++i) {
    EXPECT_EQ((*listed)[i].name, expected[i].name) << i;
    EXPECT_EQ((*listed)[i].fileName, expected[i].file) << i;
    EXPECT_EQ((*listed)[i].enabled, expected[i].enabled) << i;
  }
  EXPECT_EQ((*listed)[0].sizeBytes, 1234u);
  EXPECT_EQ((*listed)[1].sizeBytes, 5u);
}

// Unlike screenshots, a missing mods folder is not created, and the answer is an empty list.
TEST_F(Mods, NoModsFolderGivesEmptyListAndCreatesNothing) {
  auto inst = make_instance("Mods", "1.20.1");
  fs::remove_all(game(inst) / "mods");
  auto listed = list_instance_mods(inst.id);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(fs::exists(game(inst) / "mods"));
}

class Icon : public pellux::testing::ContentTest {};

TEST_F(Icon, SizeLimitAndAcceptedFormats) {
  auto inst = make_instance("Icon", "1.20.1");
  const std::string prefix = "data:image/png;base64,";
  const fs::path file = dir() / "instances" / inst.id / "instance.json";

  // The whole string is exactly 3,500,000 chars, which is accepted. One more 'A' is refused as too
  // heavy.
  const std::string largest = prefix + std::string(3'500'000 - prefix.size(), 'A');
  auto set = set_instance_icon(inst.id, largest);
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set->customIcon, largest);
  EXPECT_NE(set->updatedAt, inst.updatedAt);
  EXPECT_EQ(get_instance(inst.id)->customIcon, largest);

  // Every refusal below must leave instance.json byte for byte as it was.
  const std::string before = read_file(file);
  const struct {
    std::string icon;
    const char* error;
  } refused[] = {
      {largest + "A", "Image trop lourde. Maximum environ 2,5 Mo."},
      {"", "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP."},
      {"data:image/jpg;base64,AAAA", "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP."},
      {"data:image/gif;base64,AAAA", "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP."},
      {"DATA:IMAGE/PNG;BASE64,AAAA", "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP."},
      {"data:image/svg;base64," + std::string(3'600'000, 'A'),
       "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP."},
      {pellux::testing::png_head_data_url(16385, 16385), "Image trop grande pour être affichée."},
      {pellux::testing::png_head_data_url(8000, 8000), "Image trop grande pour être affichée."},
      {pellux::testing::jpeg_head_data_url(8193, 16), "Image trop grande pour être affichée."},
  };
  // The format is checked before the size: an oversized svg URL gets the format error. Prefixes
  // match case-sensitively, and "jpg" is not accepted as a type name. The png and jpeg heads carry
  // dimensions that are refused although their strings are short.
  for (const auto& c : refused) {
    auto r = set_instance_icon(inst.id, c.icon);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(read_file(file), before);

  // A jpeg URL and an empty webp payload pass, since only the prefix and the header dimensions are
  // checked.
  for (const char* ok : {"data:image/jpeg;base64,AA", "data:image/webp;base64,"}) {
    auto r = set_instance_icon(inst.id, std::string(ok));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->customIcon, ok);
  }
  // Clearing with nullopt removes the icon and still moves updatedAt forward.
  const std::string before_clear = get_instance(inst.id)->updatedAt;
  auto cleared = set_instance_icon(inst.id, std::nullopt);
  ASSERT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_EQ(cleared->customIcon, std::nullopt);
  EXPECT_NE(cleared->updatedAt, before_clear);
  EXPECT_EQ(get_instance(inst.id)->customIcon, std::nullopt);
}

// An instance bound to a profile refuses both setting and clearing its icon. An unknown id is
// reported as not found.
TEST_F(Icon, BoundInstanceAndUnknownId) {
  auto inst = make_instance("Hub", "1.20.1");
  inst.sourceProfileId = "profile-1";
  ASSERT_TRUE(save_instance(inst).ok());
  for (const std::optional<std::string>& icon :
       {std::optional<std::string>{}, std::optional<std::string>{"data:image/png;base64,AA"}}) {
    auto r = set_instance_icon(inst.id, icon);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "L'icône d'une instance liée à un profil Pellux Hub est gérée depuis le Hub.");
  }
  auto unknown = set_instance_icon("3f1d2c4e-0000-4000-8000-000000000000", std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Instance introuvable.");
}

}  // namespace
