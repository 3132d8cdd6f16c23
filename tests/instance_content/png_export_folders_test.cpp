// Skin PNG export, the data folder's path and the instance folder to open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content_fixture.hpp"
#include "instance_content/folders.hpp"
#include "instance_content/png_export.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using namespace pellux::storage;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

class PngExport : public pellux::testing::ContentTest {};

// Both a full data URL and bare base64 are accepted. Each call replaces the older, longer content
// completely, so the file ends up holding only the eight decoded bytes, with no tail of the old
// text.
TEST_F(PngExport, WritesTheDecodedBytes) {
  const fs::path chosen = home.root() / "skin.png";
  write_file(chosen, "older and longer content");
  for (const char* data : {"data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo="}) {
    auto r = export_skin_png(chosen, data);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(chosen), "\x89PNG\r\n\x1a\n");
  }
}

// The chosen folder name holds a byte that is not valid UTF-8, and the export must still write the
// file there and read back the same bytes.
TEST_F(PngExport, ChosenPathThatIsNotUtf8) {
  const fs::path folder = home.root() / "skins-\xFF";
  fs::create_directories(folder);
  auto r = export_skin_png(folder / "skin.png", "iVBORw0KGgo=");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(folder / "skin.png"), "\x89PNG\r\n\x1a\n");
}

// Decoding fails before the chosen file appears. Base64 without its padding is refused for its
// length, and a line feed (symbol 10) at offset 8 is refused as a symbol. The library's message
// follows the "PNG invalide" prefix.
TEST_F(PngExport, BadDataOrPathWritesNothing) {
  const fs::path chosen = home.root() / "skin.png";
  const struct {
    const char* data;
    const char* error;
  } cases[] = {
      {"data:image/png;base64,iVBORw0KGgo", "PNG invalide : Invalid input length."},
      {"iVBORw0K\nGgo=", "PNG invalide : Invalid symbol 10, offset 8."},
  };
  for (const auto& c : cases) {
    auto r = export_skin_png(chosen, c.data);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(chosen));

  // A missing parent folder is not created. The OS message, with its error number, is passed up
  // after the French prefix.
  auto r = export_skin_png(home.root() / "missing" / "skin.png", "iVBORw0KGgo=");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Impossible d'enregistrer le PNG : No such file or directory (os error 2)");
}

class Folders : public pellux::testing::ContentTest {};

// The data path is the fixture's own folder, given back as a string.
TEST_F(Folders, DataPathIsTheFolderHoldingSettings) {
  auto path = get_data_path();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, dir().string());
}

TEST_F(Folders, OnlyTheExistingFolderOfAValidInstanceIsOpened) {
  auto inst = make_instance("A", "1.20.1");
  // Each of these ids is refused as an unknown instance: empty, the dot names, either kind of
  // slash, and an embedded NUL. The last string is built with an explicit length of 3, so the NUL
  // is kept inside it.
  for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                         std::string("a\\b"), std::string("a\0b", 3)}) {
    auto r = existing_game_dir(id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Instance introuvable.");
  }
  // A well-formed id with no folder gets the raw OS error, not "Instance introuvable.", so the
  // shape of the id and the presence of its folder give different answers.
  auto missing = existing_game_dir("3f1d2c4e-0000-4000-8000-000000000000");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto r = existing_game_dir(inst.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, game(inst));
  // When a plain file stands where the game folder was, the call reports not-a-directory instead
  // of returning the path.
  fs::remove_all(game(inst));
  write_file(game(inst), "a file where the folder was");
  auto not_folder = existing_game_dir(inst.id);
  ASSERT_FALSE(not_folder.ok());
  EXPECT_EQ(not_folder.error(), "Not a directory (os error 20)");
}

}  // namespace
