// Skin PNG export, the data folder's path and opening an instance folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content_fixture.hpp"
#include "platform/opener.hpp"
#include "storage/folders.hpp"
#include "storage/png_export.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::storage;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

// Checks skin export and the folder helpers with the ContentTest fixture. The fixture records each
// file dialog in dialogs and answers it with dialog_answer. When no answer is set, export_skin_png
// returns nullopt after proposing a file name. Otherwise it decodes the base64, with or without a
// data: prefix, and writes the bytes to the chosen path. Folders replaces the URI launcher with a
// recorder, so open_instance_folder can be checked without opening anything, and removes the
// recorder in TearDown.
class PngExport : public pellux::testing::ContentTest {};

TEST_F(PngExport, ProposedNames) {
  const struct {
    const char* given;
    const char* proposed;
  } cases[] = {
      {"Steve", "Steve.png"}, {"Steve.PNG", "Steve.PNG"}, {"", ".png"}, {"l'ami", "l'ami.png"}, {"a.png.txt", "a.png.txt.png"},
  };
  for (const auto& c : cases) {
    auto r = export_skin_png(c.given, "AAAA");
    ASSERT_TRUE(r.ok()) << r.error();
    // No dialog_answer is set, so the dialog counts as dismissed and nothing is written.
    EXPECT_EQ(*r, std::nullopt);
    EXPECT_EQ(dialogs.back().proposed_name, c.proposed) << c.given;
  }
  EXPECT_EQ(dialogs.back().mode, platform::FileDialogMode::Save);
  EXPECT_EQ(dialogs.back().title, "Exporter le skin Minecraft");
  ASSERT_EQ(dialogs.back().filters.size(), 1u);
  EXPECT_EQ(dialogs.back().filters[0].label, "Image PNG (*.png)");
  EXPECT_EQ(dialogs.back().filters[0].patterns, std::vector<std::string>{"*.png"});
}

TEST_F(PngExport, WritesTheDecodedBytes) {
  const fs::path chosen = home.root() / "skin.png";
  // The older, longer content must be fully replaced, not overwritten only at the start.
  write_file(chosen, "older and longer content");
  dialog_answer = std::optional<std::string>(chosen.string());
  // The decoded bytes are the same with the data: prefix as with bare base64.
  for (const char* data : {"data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo="}) {
    auto r = export_skin_png("Steve", data);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, chosen.string());
    EXPECT_EQ(read_file(chosen), "\x89PNG\r\n\x1a\n");
  }
}

TEST_F(PngExport, ChosenPathThatIsNotUtf8) {
  // Byte 0xFF makes the folder name invalid UTF-8.
  const fs::path folder = home.root() / "skins-\xFF";
  fs::create_directories(folder);
  dialog_answer = std::optional<std::string>((folder / "skin.png").native());
  auto r = export_skin_png("Steve", "iVBORw0KGgo=");
  ASSERT_TRUE(r.ok()) << r.error();
  // The returned path shows U+FFFD in place of the bad byte, while the file is written at the raw
  // path.
  EXPECT_EQ(*r, (home.root() / "skins-\uFFFD" / "skin.png").string());
  EXPECT_EQ(slurp(folder / "skin.png"), "\x89PNG\r\n\x1a\n");
}

TEST_F(PngExport, BadDataOrPathWritesNothing) {
  const fs::path chosen = home.root() / "skin.png";
  dialog_answer = std::optional<std::string>(chosen.string());
  const struct {
    const char* data;
    const char* error;
  } cases[] = {
      {"data:image/png;base64,iVBORw0KGgo", "PNG invalide : Invalid input length."},
      {"iVBORw0K\nGgo=", "PNG invalide : Invalid symbol 10, offset 8."},
  };
  for (const auto& c : cases) {
    auto r = export_skin_png("Steve", c.data);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // No failed decode created the chosen file.
  EXPECT_FALSE(fs::exists(chosen));

  // The parent folder does not exist, so the write fails with the OS error text.
  dialog_answer = std::optional<std::string>((home.root() / "missing" / "skin.png").string());
  auto r = export_skin_png("Steve", "iVBORw0KGgo=");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Impossible d'enregistrer le PNG : No such file or directory (os error 2)");
}

class Folders : public pellux::testing::ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    platform::set_uri_launcher([this](const std::string& uri) -> Status {
      opened.push_back(uri);
      return {};
    });
  }
  void TearDown() override {
    // Removes the recorder so later tests do not write into this fixture's vector.
    platform::set_uri_launcher(nullptr);
    ContentTest::TearDown();
  }
  std::vector<std::string> opened;
};

TEST_F(Folders, DataPathIsTheFolderHoldingSettings) {
  auto path = get_data_path();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, dir().string());
}

TEST_F(Folders, OpensOnlyTheExistingFolderOfAValidInstance) {
  auto inst = make_instance("A", "1.20.1");
  // "a\0b" is built with length 3 to keep the embedded NUL.
  for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                         std::string("a\\b"), std::string("a\0b", 3)}) {
    auto r = open_instance_folder(id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Instance introuvable.");
  }
  auto missing = open_instance_folder("3f1d2c4e-0000-4000-8000-000000000000");
  ASSERT_FALSE(missing.ok());
  // A well-formed id with no folder reports the OS error rather than the not-found message, and
  // nothing is opened.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(opened.empty());

  auto r = open_instance_folder(inst.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(*r);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file://" + game(inst).string());
}

}  // namespace
