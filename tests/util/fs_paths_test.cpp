// Paths from outside input: the relative-path guard and the join that stays under its root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_data_home.hpp"
#include "util/fs/paths.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;

namespace {

// An empty error means the text should be accepted and give path.
struct Case {
  std::string text;
  std::string path;   // when accepted (generic form, relative to the root for join_inside)
  std::string error;  // when refused
};

// The path answered, or the refusal with the guard's text and the kind Invalid.
void expect_case(const pellux::Result<fs::path>& got, const Case& c, const fs::path& root = {}) {
  if (c.error.empty()) {
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_EQ(got->generic_string(), (root / c.path).generic_string()) << c.text;
  } else {
    ASSERT_FALSE(got.ok()) << c.text << " gave " << got->string();
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(got.kind(), pellux::ErrorKind::Invalid);
  }
}

// Backslashes count as separators, and "." and empty parts drop out, so "" and "." give an empty
// path. Any ".." shown is refused, even "a/.." which ends at the root, and so are rooted and
// drive-relative forms. Drive-absolute, UNC and device paths get the "absolu" text instead. A
// drive letter past the first part is an ordinary name. An embedded NUL is refused, and explicit
// lengths keep it in both strings (27 prefix characters plus 3 gives 30).
TEST(SafeRelativePath, Table) {
  const Case cases[] = {
      {"mods/a.jar", "mods/a.jar", ""},
      {"mods\\a.jar", "mods/a.jar", ""},
      {"./config/x.toml", "config/x.toml", ""},
      {"a//b/./c", "a/b/c", ""},
      {"", "", ""},
      {".", "", ""},
      {"a/C:b", "a/C:b", ""},
      {"../x.zip", "", "Chemin dangereux interdit: ../x.zip"},
      {"mods/../../x", "", "Chemin dangereux interdit: mods/../../x"},
      {"a/..", "", "Chemin dangereux interdit: a/.."},
      {"/etc/passwd", "", "Chemin dangereux interdit: /etc/passwd"},
      {"\\windows", "", "Chemin dangereux interdit: \\windows"},
      {"C:evil", "", "Chemin dangereux interdit: C:evil"},
      {"C:", "", "Chemin dangereux interdit: C:"},
      {"C:\\Windows\\x", "", "Chemin absolu interdit: C:\\Windows\\x"},
      {"d:/x", "", "Chemin absolu interdit: d:/x"},
      {"\\\\server\\share\\x", "", "Chemin absolu interdit: \\\\server\\share\\x"},
      {"//server/share", "", "Chemin absolu interdit: //server/share"},
      {"\\\\?\\C:\\x", "", "Chemin absolu interdit: \\\\?\\C:\\x"},
      {"\\\\.\\COM1", "", "Chemin absolu interdit: \\\\.\\COM1"},
      {"\\\\server", "", "Chemin dangereux interdit: \\\\server"},
      {std::string("..\0", 3), "", std::string("Chemin dangereux interdit: ..\0", 30)},
      {std::string("mods/a\0.jar", 11), "", std::string("Chemin dangereux interdit: mods/a\0.jar", 38)},
  };
  for (const auto& c : cases) expect_case(safe_relative_path(c.text), c);
}

// Links on the way are resolved and must stay under root, but the last component is not resolved.
// Unlike safe_relative_path, "" and "." are refused here: they would be the root itself.
TEST(JoinInside, Table) {
  pellux::testing::TempDataHome tmp;
  const fs::path root = tmp.root() / "game";
  fs::create_directories(root / "mods");
  fs::create_directories(root / "config" / "inner");
  fs::create_directories(tmp.root() / "outside");
  // escape points outside by an absolute path and config-link points inside. mods/up climbs out by
  // a relative target: from mods, ../../outside lands on tmp.root()/outside.
  fs::create_directory_symlink(tmp.root() / "outside", root / "escape");
  fs::create_directory_symlink(root / "config", root / "config-link");
  fs::create_directory_symlink("../../outside", root / "mods" / "up");
  std::ofstream(tmp.root() / "outside" / "secret") << "x";
  fs::create_symlink(tmp.root() / "outside" / "secret", root / "file-link");

  const Case cases[] = {
      {"mods/a.jar", "mods/a.jar", ""},
      {"./config\\x.toml", "config/x.toml", ""},
      {"new/folder/file", "new/folder/file", ""},
      // A link on the way that stays inside the root is fine.
      {"config-link/inner/x", "config-link/inner/x", ""},
      // The last component is the caller's: a link there is not resolved.
      {"file-link", "file-link", ""},
      {"escape", "escape", ""},
      {"../x", "", "Chemin dangereux interdit: ../x"},
      {"/etc/passwd", "", "Chemin dangereux interdit: /etc/passwd"},
      {"C:\\x", "", "Chemin absolu interdit: C:\\x"},
      {"", "", "Chemin dangereux interdit: "},
      {".", "", "Chemin dangereux interdit: ."},
      {std::string("a\0/../../x", 10), "", std::string("Chemin dangereux interdit: a\0/../../x", 37)},
      // Links on the way that lead outside the root.
      {"escape/secret", "", "Chemin dangereux interdit: escape/secret"},
      {"escape/new/file", "", "Chemin dangereux interdit: escape/new/file"},
      {"mods/up/secret", "", "Chemin dangereux interdit: mods/up/secret"},
  };
  // escape/new/file is refused even though new does not exist, because the existing part of the
  // way already leaves the root.
  for (const auto& c : cases) expect_case(join_inside(root, c.text), c, root);
}

}  // namespace
