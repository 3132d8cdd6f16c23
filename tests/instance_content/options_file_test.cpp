// Export, import and copy of an instance's options.txt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "content_fixture.hpp"
#include "instance_content/options_file.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::instance_content;
using namespace pellux::storage;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

// These paths serve every case: the instance's options.txt, the backup written beside it before a
// change, and a folder under the fixture's home root that plays the place the player picks.
class OptionsFile : public pellux::testing::ContentTest {
 protected:
  fs::path options(const records::MinecraftInstance& inst) { return game(inst) / "options.txt"; }
  fs::path backup(const records::MinecraftInstance& inst) { return game(inst) / "options.txt.pellux-backup"; }
  fs::path outside() { return home.root() / "chosen"; }
};

// With no options.txt in the instance, the check and the export refuse with the same message, and
// nothing is created at the chosen path. An id of .. is refused as an unknown instance.
TEST_F(OptionsFile, ExportNeedsTheInstancesOptions) {
  auto inst = make_instance("A", "1.20.1");
  const std::string none =
      "Aucun fichier options.txt trouvé pour ce profil. Lance Minecraft au moins une fois avant de l’exporter.";
  auto checked = check_options_export(inst.id);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), none);
  auto r = export_instance_options(inst.id, outside() / "options.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), none);
  EXPECT_FALSE(fs::exists(outside() / "options.txt"));
  auto unknown = check_options_export("..");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Instance introuvable.");
}

// An existing file at the chosen path is overwritten, and the bytes are copied unchanged, CRLF
// included.
TEST_F(OptionsFile, ExportCopiesToTheChosenPath) {
  auto inst = make_instance("A", "1.20.1");
  write_file(options(inst), "fov:0.5\r\n");
  write_file(outside() / "options.txt", "old");
  EXPECT_TRUE(check_options_export(inst.id).ok());
  auto r = export_instance_options(inst.id, outside() / "options.txt");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(outside() / "options.txt"), "fov:0.5\r\n");

  // Choosing the instance's own file keeps it whole.
  ASSERT_TRUE(export_instance_options(inst.id, options(inst)).ok());
  // Exporting onto the instance's own options.txt must not empty it before it is read; afterwards
  // its content is the same.
  EXPECT_EQ(read_file(options(inst)), "fov:0.5\r\n");
}

// A missing path and a folder both get the not-found message. A name other than options.txt is
// refused, while the next test shows that the name is compared without case. None of these
// attempts changes the options or creates a backup.
TEST_F(OptionsFile, ImportChecksTheChosenFile) {
  auto inst = make_instance("A", "1.20.1");
  write_file(options(inst), "fov:0.5\n");
  write_file(outside() / "notes.txt", "fov:1.0\n");
  write_file(outside() / "options (1).txt", "fov:1.0\n");
  const struct {
    fs::path chosen;
    const char* error;
  } refused[] = {
      {outside() / "missing.txt", "Le fichier sélectionné est introuvable."},
      {outside(), "Le fichier sélectionné est introuvable."},
      {outside() / "notes.txt", "Sélectionne un fichier options.txt Minecraft."},
      {outside() / "options (1).txt", "Sélectionne un fichier options.txt Minecraft."},
  };
  for (const auto& c : refused) {
    auto r = import_instance_options(inst.id, c.chosen);
    ASSERT_FALSE(r.ok()) << c.chosen;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(read_file(options(inst)), "fov:0.5\n");
  EXPECT_FALSE(fs::exists(backup(inst)));
}

// Import accepts Options.TXT, replaces the instance's file with it and keeps the previous content
// in options.txt.pellux-backup.
TEST_F(OptionsFile, ImportReplacesAndKeepsABackup) {
  auto inst = make_instance("A", "1.20.1");
  write_file(options(inst), "fov:0.5\n");
  write_file(outside() / "Options.TXT", "fov:1.0\n");
  auto r = import_instance_options(inst.id, outside() / "Options.TXT");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(options(inst)), "fov:1.0\n");
  EXPECT_EQ(read_file(backup(inst)), "fov:0.5\n");
}

// A folder at the backup path makes the backup fail. The import stops there, so the options are
// never replaced without a copy of what they held.
TEST_F(OptionsFile, ImportWithoutBackupLeavesOptionsUntouched) {
  auto inst = make_instance("A", "1.20.1");
  write_file(options(inst), "fov:0.5\n");
  fs::create_directories(backup(inst) / "blocker");  // the backup can't be written over a folder
  write_file(outside() / "options.txt", "fov:1.0\n");
  auto r = import_instance_options(inst.id, outside() / "options.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Impossible de créer la sauvegarde options.txt.pellux-backup : ")) << r.error();
  EXPECT_EQ(read_file(options(inst)), "fov:0.5\n");
}

// Without a game folder, the import fails with the OS error and does not create the folder.
TEST_F(OptionsFile, ImportIntoMissingGameFolder) {
  auto inst = make_instance("A", "1.20.1");
  fs::remove_all(game(inst));
  write_file(outside() / "options.txt", "fov:1.0\n");
  auto r = import_instance_options(inst.id, outside() / "options.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Impossible d’importer options.txt : No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(game(inst)));
}

// A copy from a legacy 1.8.9 instance to a 1.20.1 one merges the source into the target. Three
// bindings take the source's values, and 157 stays a number. The target's resourcePacks line
// stays, and CRLF becomes LF with no final newline, since the target's last line had none. The
// backup keeps the target's old bytes.
TEST_F(OptionsFile, CopyOldToNewConvertsBindings) {
  auto old_game = make_instance("Ancienne", "1.8.9");
  auto new_game = make_instance("Nouvelle", "1.20.1");
  write_file(options(old_game), "key_key.forward:17\nkey_key.attack:-100\nkey_key.chat:157\nresourcePacks:[\"a\"]\n");
  const std::string target =
      "key_key.forward:key.keyboard.z\r\nkey_key.attack:key.mouse.left\r\nkey_key.chat:key.keyboard.t\r\n"
      "resourcePacks:[\"vanilla\"]";
  write_file(options(new_game), target);
  auto r = copy_instance_options(old_game.id, new_game.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 3u);
  EXPECT_EQ(read_file(options(new_game)),
            "key_key.forward:key.keyboard.w\nkey_key.attack:key.mouse.1\nkey_key.chat:157\nresourcePacks:[\"vanilla\"]");
  EXPECT_EQ(read_file(backup(new_game)), target);
}

// Towards a 1.12.2 target, key.keyboard.left.shift becomes 42 and key.mouse.4 becomes -97.
// key.mouse.right has no code and is written by name. onlyOld exists only in the target and stays,
// so four lines change.
TEST_F(OptionsFile, CopyNewToOldConvertsTowardsCodes) {
  auto new_game = make_instance("Nouvelle", "1.20.1");
  auto old_game = make_instance("Ancienne", "1.12.2");
  write_file(options(new_game),
       "key_key.sneak:key.keyboard.left.shift\nkey_key.pickItem:key.mouse.4\nkey_key.use:key.mouse.right\n"
       "key_key.drop:key.keyboard.unknown\n");
  write_file(options(old_game), "key_key.sneak:0\nkey_key.pickItem:-98\nkey_key.use:-99\nkey_key.drop:16\nonlyOld:1\n");
  auto r = copy_instance_options(new_game.id, old_game.id);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 4u);
  EXPECT_EQ(read_file(options(old_game)),
            "key_key.sneak:42\nkey_key.pickItem:-97\nkey_key.use:key.mouse.right\nkey_key.drop:key.keyboard.unknown\n"
            "onlyOld:1\n");
}

// A source equal to the target is refused even when neither exists. Then an unknown target is
// refused, then a source or target without options.txt; each message names the instance by its
// name and differs by side.
TEST_F(OptionsFile, CopyRefusals) {
  auto a = make_instance("Alpha", "1.20.1");
  auto b = make_instance("Beta", "1.20.1");
  auto same = copy_instance_options("unknown", "unknown");
  ASSERT_FALSE(same.ok());
  EXPECT_EQ(same.error(), "Choisis une autre instance comme source.");
  auto unknown = copy_instance_options(a.id, "3f1d2c4e-0000-4000-8000-000000000000");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Instance introuvable.");

  auto no_source = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(no_source.ok());
  EXPECT_EQ(no_source.error(), "Alpha n'a pas encore de fichier options.txt. Lance cette instance au moins une fois.");
  write_file(options(a), "fov:1.0\n");
  auto no_target = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(no_target.ok());
  EXPECT_EQ(no_target.error(),
            "Beta n'a pas encore de fichier options.txt. Lance cette instance au moins une fois avant le transfert.");

  // The only key in common here is resourcePacks, which does not count. The copy fails, the target
  // keeps its text and no backup is made.
  write_file(options(b), "gamma:0.5\nresourcePacks:[]\n");
  write_file(options(a), "fov:1.0\nresourcePacks:[\"x\"]\n");
  auto nothing = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error(), "Aucun contrôle compatible n'a été trouvé entre ces deux instances.");
  EXPECT_EQ(read_file(options(b)), "gamma:0.5\nresourcePacks:[]\n");
  EXPECT_FALSE(fs::exists(backup(b)));

  // A source that is not valid UTF-8 is refused with the reader's own error after the prefix.
  write_file(options(a), "gamma:\xff\n");
  auto bad_utf8 = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(bad_utf8.ok());
  EXPECT_EQ(bad_utf8.error(), "Impossible de lire les options source : stream did not contain valid UTF-8");
}

// options.txt past its ceiling (16 MiB), as the chosen file, the source or the target: refused
// with its name and the ceiling, and nothing is written.
TEST_F(OptionsFile, FilesPastTheCeilingAreRefusedUnwritten) {
  const std::string too_large = "Fichier trop volumineux: options.txt (limite 16 Mio).";
  // 16 * 1024 * 1024 + 1 = 16777217 bytes, one byte past the ceiling.
  const std::uintmax_t over = 16 * 1024 * 1024 + 1;
  auto a = make_instance("Alpha", "1.20.1");
  auto b = make_instance("Beta", "1.20.1");
  write_file(options(a), "fov:1.0\n");
  write_file(options(b), "fov:0.5\n");
  write_file(outside() / "options.txt", "fov:1.0\n");
  fs::resize_file(outside() / "options.txt", over);  // a sparse tail of zero bytes
  // Each refusal puts its own prefix (import, source, target) before the same size message.
  auto imported = import_instance_options(b.id, outside() / "options.txt");
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), "Impossible d’importer options.txt : " + too_large);

  fs::resize_file(options(a), over);
  auto from_large = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(from_large.ok());
  EXPECT_EQ(from_large.error(), "Impossible de lire les options source : " + too_large);
  EXPECT_EQ(read_file(options(b)), "fov:0.5\n");
  EXPECT_FALSE(fs::exists(backup(b)));

  // Alpha's oversized file is now the target. The copy fails while reading it, leaves it at full
  // size and writes no backup.
  auto into_large = copy_instance_options(b.id, a.id);
  ASSERT_FALSE(into_large.ok());
  EXPECT_EQ(into_large.error(), "Impossible de lire les options cible : " + too_large);
  EXPECT_EQ(fs::file_size(options(a)), over);
  EXPECT_FALSE(fs::exists(backup(a)));
}

// As with import, a backup that cannot be written stops the copy before the target changes.
TEST_F(OptionsFile, CopyWithoutBackupLeavesTargetUntouched) {
  auto a = make_instance("Alpha", "1.20.1");
  auto b = make_instance("Beta", "1.20.1");
  write_file(options(a), "gamma:1.0\n");
  write_file(options(b), "gamma:0.5\n");
  fs::create_directories(backup(b) / "blocker");
  auto r = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Impossible de créer la sauvegarde options.txt.pellux-backup : ")) << r.error();
  EXPECT_EQ(read_file(options(b)), "gamma:0.5\n");
}

TEST_F(OptionsFile, SharedOptionsAreUpdatedWhereTheyLie) {
  // One options.txt outside the instances, linked into two of them.
  auto a = make_instance("Alpha", "1.20.1");
  auto b = make_instance("Beta", "1.20.1");
  auto c = make_instance("Gamma", "1.20.1");
  const fs::path shared = home.root() / "shared" / "options.txt";
  write_file(shared, "gamma:0.5\n");
  ::chmod(shared.c_str(), 0640);
  fs::create_symlink(shared, options(b));
  fs::create_symlink(shared, options(c));
  write_file(options(a), "gamma:1.0\n");

  // The copy writes through the link. options(b) stays a symlink, and the shared file gets the new
  // text while keeping mode 0640, so instance c sees it too. The backup is a regular file holding
  // the old text, not a second link.
  auto copied = copy_instance_options(a.id, b.id);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_TRUE(fs::is_symlink(options(b)));
  EXPECT_EQ(read_file(shared), "gamma:1.0\n");
  EXPECT_EQ(read_file(options(c)), "gamma:1.0\n");  // the other instance sees it too
  EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0640));
  EXPECT_FALSE(fs::is_symlink(backup(b)));
  EXPECT_EQ(read_file(backup(b)), "gamma:0.5\n");

  write_file(outside() / "options.txt", "gamma:0.2\n");
  // Import into c also writes through c's link, so the shared file gets the imported text.
  auto imported = import_instance_options(c.id, outside() / "options.txt");
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_TRUE(fs::is_symlink(options(c)));
  EXPECT_EQ(read_file(shared), "gamma:0.2\n");
}

// A target with mode 0444 is refused by both copy and import with the OS permission error. Its
// text and mode stay as they were, and no backup is left behind.
TEST_F(OptionsFile, ReadOnlyOptionsAreRefusedAndLeftAsTheyAre) {
  auto a = make_instance("Alpha", "1.20.1");
  auto b = make_instance("Beta", "1.20.1");
  write_file(options(a), "gamma:1.0\n");
  write_file(options(b), "gamma:0.5\n");
  ::chmod(options(b).c_str(), 0444);

  auto copied = copy_instance_options(a.id, b.id);
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error(), "Impossible d'écrire les contrôles convertis : Permission denied (os error 13)");

  write_file(outside() / "options.txt", "gamma:0.2\n");
  auto imported = import_instance_options(b.id, outside() / "options.txt");
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), "Impossible d’importer options.txt : Permission denied (os error 13)");

  EXPECT_EQ(read_file(options(b)), "gamma:0.5\n");
  EXPECT_EQ(fs::status(options(b)).permissions(), fs::perms(0444));
  EXPECT_FALSE(fs::exists(backup(b)));
}

}  // namespace
