// The content commands as the page calls them: argument reading, answer forms, and the dialogs and
// file manager asked of the shell before storage gets the path.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/content.hpp"
#include "app/dispatcher.hpp"
#include "app_test_env.hpp"
#include "platform/file_dialog.hpp"
#include "platform/opener.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "storage/instance_store.hpp"
#include "support/files.hpp"
#include "support/held_folder_lock.hpp"
#include "support/peak_memory.hpp"
#include "util/base64.hpp"

namespace pellux::app {
namespace {

namespace fs = std::filesystem;
using testing::run_sync;
using ::pellux::testing::write_file;

// Fixture that gives each test a fresh home holding one instance named Essai. Dialogs and URI
// launches are captured instead of reaching the desktop, so a test sets dialog_answer before a
// command and inspects dialogs and opened after it.
class ContentCommands : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The runner records every request and returns whatever dialog_answer holds when the dialog is
    // asked, so a test changes the answer between commands without installing the runner again.
    platform::set_file_dialog_runner([this](const platform::FileDialogRequest& request) {
      dialogs.push_back(request);
      return dialog_answer;
    });
    // Launches always succeed here, so only the recorded URI list shows whether a command reached
    // the file manager.
    platform::set_uri_launcher([this](const std::string& uri) -> Status {
      opened.push_back(uri);
      return {};
    });
    records::CreateInstanceInput input;
    input.name = "Essai";
    input.minecraftVersion = "1.20.1";
    // An ASSERT inside SetUp stops the test before its body runs, so no body runs against an
    // instance that was never created.
    auto made = storage::create_instance_body(input);
    ASSERT_TRUE(made.ok()) << made.error();
    id = made->id;
    // The instance's game folder is instances/<id>/minecraft; the screenshots, mods, resourcepacks
    // and options.txt used below all sit under it.
    game = data_folder() / "instances" / id / "minecraft";
  }
  void TearDown() override {
    // Both hooks go back to nullptr so that a runner capturing this fixture does not outlive it
    // into the next test.
    platform::set_file_dialog_runner(nullptr);
    platform::set_uri_launcher(nullptr);
    TempHome::TearDown();
  }

  // Builds the argument object as JSON text: with_id() gives {"id":"<id>"} and
  // with_id(R"("name":"a.png")") gives {"id":"<id>","name":"a.png"}. rest is pasted in raw, so it
  // must already be valid JSON members.
  std::string with_id(const std::string& rest = "") const {
    return "{\"id\":\"" + id + "\"" + (rest.empty() ? "" : "," + rest) + "}";
  }

  std::string id;
  fs::path game;
  std::vector<platform::FileDialogRequest> dialogs;
  // Starts as an empty optional, which the commands read as a cancelled dialog.
  platform::FileDialogAnswer dialog_answer = std::optional<std::string>{};
  std::vector<std::string> opened;
};

TEST_F(ContentCommands, ListsAnswerCompactArrays) {
  write_file(game / "screenshots" / "a.png", "png");
  // Access and modification time are both set, with 125000000 ns, which is why the listed
  // modifiedAt ends in a .125 fraction of a second.
  struct timespec t[2] = {{1714587723, 125000000}, {1714587723, 125000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (game / "screenshots" / "a.png").c_str(), t, 0), 0);
  Answer shots = run_sync("list_instance_screenshots", with_id());
  ASSERT_TRUE(shots.ok()) << shots.error();
  // The data URL carries the file's bytes in Base64, so the 3 bytes of "png" become 4 characters.
  EXPECT_EQ(*shots, "[{\"name\":\"a.png\",\"dataUrl\":\"data:image/png;base64," + util::base64_encode("png") +
                        "\",\"modifiedAt\":\"2024-05-01T18:22:03.125+00:00\"}]");

  write_file(game / "mods" / "fabric-api_0.92.jar", "12345");
  Answer mods = run_sync("list_instance_mods", with_id());
  ASSERT_TRUE(mods.ok()) << mods.error();
  // The display name drops the .jar extension and turns the dash and underscore into spaces;
  // sizeBytes is 5 because five bytes were written.
  EXPECT_EQ(*mods, R"([{"name":"fabric api 0.92","fileName":"fabric-api_0.92.jar","enabled":true,"sizeBytes":5}])");

  Answer deleted = run_sync("delete_instance_screenshot", with_id(R"("name":"a.png")"));
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(*deleted, "true");
}

// The screenshot list carries every image whole: its answer, as the channel hands it to the page,
// is built once, and the list costs that answer and little more at its peak.
TEST_F(ContentCommands, TheScreenshotAnswerCostsItselfAndLittleMore) {
  constexpr std::uint64_t kShot = 8 * 1024 * 1024;
  constexpr int kShots = 12;
  for (int i = 0; i < kShots; ++i) {
    const fs::path shot = game / "screenshots" / ("big" + std::to_string(i) + ".png");
    // Each file is empty before the resize, so its 8 MiB read back as zeros and every data URL
    // starts with AAAA.
    write_file(shot, "");
    fs::resize_file(shot, kShot);  // sparse: quick to write and to read
    // Each shot is one second newer than the one before. The list puts the newest, big11, first
    // and the oldest, big0, last with no fractional seconds, and the head and tail checks below
    // rely on this.
    struct timespec t[2] = {{1714587723 + i, 0}, {1714587723 + i, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, shot.c_str(), t, 0), 0);
  }
  CommandCall call;
  call.name = "list_instance_screenshots";
  call.args = records::parse_tree(with_id()).value();
  auto sent = std::make_shared<std::promise<std::string>>();
  auto reply = sent->get_future();

  ::pellux::testing::reset_peak_rss();
  // The peak is reset just before dispatch, so grown_kib measures only this command and the reply
  // text it produces.
  const long before = ::pellux::testing::rss_kib();
  // As the window's channel does: the answer becomes the reply text.
  dispatch(std::move(call), [sent](Answer answer) { sent->set_value(answer_json(std::move(answer))); });
  // Twelve 8 MiB reads plus their encoding can take a while, hence the two-minute bound.
  ASSERT_TRUE(testing::wait_on_main(reply, std::chrono::seconds(120)));
  const std::string text = reply.get();
  const long grown_kib = ::pellux::testing::peak_rss_kib() - before;

  const std::string head = R"({"ok":[{"name":"big11.png","dataUrl":"data:image/png;base64,AAAA)";
  ASSERT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(text.ends_with(R"(,"modifiedAt":"2024-05-01T18:22:03+00:00"}]})"));
  // Worked: 22 prefix characters plus (8388608 + 2) / 3 * 4 = 2796203 * 4 = 11184812 Base64
  // characters gives 11184834 bytes per URL. Twelve of them make about 128 MiB, which the reply
  // must exceed.
  const std::uint64_t one_url = std::string("data:image/png;base64,").size() + (kShot + 2) / 3 * 4;
  EXPECT_GT(text.size(), kShots * one_url);
  // The peak may grow by the reply size plus 64 MiB of slack. Holding a second full copy of the
  // roughly 128 MiB answer would go past that limit.
  EXPECT_LT(grown_kib, static_cast<long>(text.size() / 1024) + 64 * 1024)
      << "answer " << text.size() / 1024 << " KiB";
}

TEST_F(ContentCommands, IconArgumentIsOptionalText) {
  ASSERT_TRUE(run_sync("set_instance_icon", with_id(R"("icon":"data:image/png;base64,AA")")).ok());
  // An absent icon key and an explicit null both clear the custom icon, and each call answers the
  // whole updated instance record.
  for (const std::string& args : {with_id(), with_id(R"("icon":null)")}) {
    Answer cleared = run_sync("set_instance_icon", args);
    ASSERT_TRUE(cleared.ok()) << cleared.error();
    auto record = records::from_text<records::MinecraftInstance>(*cleared);
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record->customIcon, std::nullopt);
    EXPECT_EQ(record->id, id);
  }
  // A number is not text, so the call fails in argument reading and the error names the icon key.
  Answer number = run_sync("set_instance_icon", with_id(R"("icon":5)"));
  ASSERT_FALSE(number.ok());
  EXPECT_TRUE(number.error().starts_with("invalid args `icon` for command `set_instance_icon`: ")) << number.error();
}

TEST_F(ContentCommands, ResourcePackListArgument) {
  fs::create_directories(game / "resourcepacks" / "a");
  // With an empty enabled list, pack "a" stays disabled with no order; enabling it alone gives it
  // order 0.
  Answer empty = run_sync("set_instance_resourcepacks", with_id(R"("enabled":[])"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, R"([{"name":"a","enabled":false,"order":null,"iconDataUrl":null}])");
  Answer one = run_sync("set_instance_resourcepacks", with_id(R"("enabled":["a"])"));
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(*one, R"([{"name":"a","enabled":true,"order":0,"iconDataUrl":null}])");

  // A single non-text element rejects the whole list. The later listing still equals the previous
  // answer, so the rejected call changed nothing.
  Answer number = run_sync("set_instance_resourcepacks", with_id(R"("enabled":["a",1])"));
  ASSERT_FALSE(number.ok());
  EXPECT_TRUE(number.error().starts_with("invalid args `enabled` for command `set_instance_resourcepacks`: "))
      << number.error();
  Answer listed = run_sync("list_instance_resourcepacks", with_id());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, *one);
}

TEST_F(ContentCommands, CopyOptionsReadsBothIds) {
  // Only targetId is absent here, and the error names exactly that key.
  Answer missing = run_sync("copy_instance_options", R"({"sourceId":"x"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `targetId` for command `copy_instance_options`: command copy_instance_options missing "
            "required key targetId");

  records::CreateInstanceInput input;
  input.name = "Autre";
  input.minecraftVersion = "1.12.2";
  auto other = storage::create_instance_body(input);
  ASSERT_TRUE(other.ok());
  // The source holds two lines but only one starts with key_, and the answer is 1.
  write_file(game / "options.txt", "key_key.jump:key.keyboard.space\nfov:1.0\n");
  write_file(data_folder() / "instances" / other->id / "minecraft" / "options.txt", "key_key.jump:0\n");
  Answer copied = run_sync("copy_instance_options", "{\"sourceId\":\"" + id + "\",\"targetId\":\"" + other->id + "\"}");
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(*copied, "1");
}

TEST_F(ContentCommands, DialogCommandsAnswerNullWhenCancelled) {
  write_file(game / "options.txt", "fov:1.0\n");
  // Four dialogs are cancelled: one for each options command and two for skin exports. The last
  // export carries text that is not Base64 yet still answers null, because the dialog is asked
  // before the data is decoded.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"export_instance_options", with_id()},
           {"import_instance_options", with_id()},
           {"export_skin_png", R"({"filename":"Steve","dataBase64":"AAAA"})"},
           {"export_skin_png", R"({"filename":"Steve","dataBase64":"not base64"})"}}) {
    Answer answer = run_sync(name, args);
    ASSERT_TRUE(answer.ok()) << name << ": " << answer.error();
    EXPECT_EQ(*answer, "null") << name;
  }
  // One dialog per command shows each reached its dialog, and the missing backup shows the
  // cancelled import left options.txt alone.
  EXPECT_EQ(dialogs.size(), 4u);
  EXPECT_FALSE(fs::exists(game / "options.txt.pellux-backup"));

  // A failing dialog's own error text comes back unchanged as the command's error.
  dialog_answer = fail("dialog broke");
  Answer broken = run_sync("import_instance_options", with_id());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "dialog broke");

  // The quotes in the file name check that the answered path is escaped as a JSON string.
  const fs::path chosen = root_ / "my \"skin\".png";
  dialog_answer = std::optional<std::string>(chosen.string());
  // The data: prefix is stripped before decoding, so the four characters AAAA write a 3-byte file.
  Answer saved = run_sync("export_skin_png", R"({"filename":"Steve","dataBase64":"data:image/png;base64,AAAA"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, records::to_compact(chosen.string()));
  EXPECT_EQ(fs::file_size(chosen), 3u);

  // Bad Base64 is only reported once a path was chosen, and then nothing is written.
  const fs::path other = root_ / "other.png";
  dialog_answer = std::optional<std::string>(other.string());
  // This Base64 text is 11 characters long, which is not a multiple of 4. It fails with the
  // decoder's length message behind a French prefix, and the chosen file is never created.
  Answer bad = run_sync("export_skin_png", R"({"filename":"Steve","dataBase64":"iVBORw0KGgo"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "PNG invalide : Invalid input length.");
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ContentCommands, OptionsGoToAndComeFromTheChosenFile) {
  // With no options.txt the export fails before any dialog is asked, which is checked just below.
  Answer none = run_sync("export_instance_options", with_id());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "Aucun fichier options.txt trouvé pour ce profil. Lance Minecraft au moins une fois avant de l’exporter.");
  EXPECT_TRUE(dialogs.empty()) << "no dialog without a file to export";

  write_file(game / "options.txt", "fov:0.5\n");
  const fs::path target = root_ / "chosen" / "options.txt";
  fs::create_directories(target.parent_path());
  dialog_answer = std::optional<std::string>(target.string());
  Answer exported = run_sync("export_instance_options", with_id());
  ASSERT_TRUE(exported.ok()) << exported.error();
  EXPECT_EQ(*exported, records::to_compact(target.string()));
  // The exported file must hold the instance's options.txt byte for byte.
  std::ifstream copied(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "fov:0.5\n");

  // The import accepts a file whose name differs from options.txt in case.
  const fs::path source = root_ / "chosen" / "Options.TXT";
  write_file(source, "fov:1.0\n");
  dialog_answer = std::optional<std::string>(source.string());
  Answer imported = run_sync("import_instance_options", with_id());
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(*imported, records::to_compact(source.string()));
  // Both sizes are 8: the new file holds "fov:1.0\n" and the backup keeps the previous
  // "fov:0.5\n".
  EXPECT_EQ(fs::file_size(game / "options.txt"), 8u);
  EXPECT_EQ(fs::file_size(game / "options.txt.pellux-backup"), 8u);

  // Export asks a Save dialog that proposes options.txt, and import asks an Open dialog that
  // proposes nothing. Both share the same two filters, with options.txt first.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].mode, platform::FileDialogMode::Save);
  EXPECT_EQ(dialogs[0].title, "Exporter les contrôles Minecraft");
  EXPECT_EQ(dialogs[0].proposed_name, "options.txt");
  EXPECT_EQ(dialogs[1].mode, platform::FileDialogMode::Open);
  EXPECT_EQ(dialogs[1].title, "Importer des contrôles Minecraft");
  EXPECT_EQ(dialogs[1].proposed_name, "");
  for (const platform::FileDialogRequest& dialog : dialogs) {
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].label, "Options Minecraft (options.txt)");
    EXPECT_EQ(dialog.filters[0].patterns, std::vector<std::string>{"options.txt"});
    EXPECT_EQ(dialog.filters[1].label, "Fichiers texte (*.txt)");
    EXPECT_EQ(dialog.filters[1].patterns, std::vector<std::string>{"*.txt"});
  }
}

// While the instance's profile syncs, its writers answer the sync's text and the import opens no
// dialog; reading (export, lists) goes on.
TEST_F(ContentCommands, WritersAnswerTheSyncTextWhileItRuns) {
  const std::string syncing = "Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.";
  write_file(game / "options.txt", "fov:0.5\n");
  fs::create_directories(game / "resourcepacks" / "a");
  const fs::path source = root_ / "chosen" / "options.txt";
  write_file(source, "fov:1.0\n");
  const fs::path exported = root_ / "exported" / "options.txt";
  fs::create_directories(exported.parent_path());
  // Holding the lock on the instance folder, the parent of the game folder, makes the commands see
  // a sync in progress until release() is called.
  pellux::testing::HeldFolderLock sync(game.parent_path());

  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"import_instance_options", with_id()},
           {"set_instance_resourcepacks", with_id(R"("enabled":["a"])")},
           {"delete_instance", with_id()}}) {
    // The dialog would answer a real source file, so a refusal here shows the sync check comes
    // before any dialog.
    dialog_answer = std::optional<std::string>(source.string());
    Answer refused = run_sync(name, args);
    // continue moves on to the other writers instead of reading error() from a success.
    if (refused.ok()) {
      ADD_FAILURE() << name << " answered during the sync";
      continue;
    }
    EXPECT_EQ(refused.error(), syncing) << name;
  }
  EXPECT_TRUE(dialogs.empty()) << "no dialog for an import that would be refused";
  // The refused import left options.txt unchanged and wrote no backup.
  EXPECT_EQ(::pellux::testing::read_file(game / "options.txt"), "fov:0.5\n");
  EXPECT_FALSE(fs::exists(game / "options.txt.pellux-backup"));

  // Reading commands still run under the lock: the export copies the current file, and the
  // resource pack list answers.
  dialog_answer = std::optional<std::string>(exported.string());
  Answer read = run_sync("export_instance_options", with_id());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(::pellux::testing::read_file(exported), "fov:0.5\n");
  EXPECT_TRUE(run_sync("list_instance_resourcepacks", with_id()).ok());

  // Once the lock is released, the same import goes through and replaces the file.
  sync.release();
  dialog_answer = std::optional<std::string>(source.string());
  Answer imported = run_sync("import_instance_options", with_id());
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(::pellux::testing::read_file(game / "options.txt"), "fov:1.0\n");
}

TEST(ContentDialogs, SkinExportProposesAPngName) {
  const struct {
    const char* given;
    const char* proposed;
  } cases[] = {
      {"Steve", "Steve.png"}, {"Steve.PNG", "Steve.PNG"}, {"", ".png"}, {"l'ami", "l'ami.png"}, {"a.png.txt", "a.png.txt.png"},
  };
  // skin_export_dialog is called directly, so only the request it builds is checked and no
  // dispatcher or runner is involved.
  for (const auto& c : cases) EXPECT_EQ(skin_export_dialog(c.given).proposed_name, c.proposed) << c.given;
  platform::FileDialogRequest dialog = skin_export_dialog("Steve");
  EXPECT_EQ(dialog.mode, platform::FileDialogMode::Save);
  EXPECT_EQ(dialog.title, "Exporter le skin Minecraft");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].label, "Image PNG (*.png)");
  EXPECT_EQ(dialog.filters[0].patterns, std::vector<std::string>{"*.png"});
}

TEST_F(ContentCommands, FolderCommands) {
  // The data folder path comes back as a JSON string.
  Answer path = run_sync("get_data_path", "{}");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, records::to_compact(data_folder().string()));

  Answer opened_answer = run_sync("open_instance_folder", with_id(R"("app":1)"));
  ASSERT_TRUE(opened_answer.ok()) << opened_answer.error();
  EXPECT_EQ(*opened_answer, "true");
  EXPECT_EQ(opened, std::vector<std::string>{"file://" + game.string()});
  // Without an id the command fails in argument reading, before anything is opened.
  Answer no_id = run_sync("open_instance_folder", "{}");
  ASSERT_FALSE(no_id.ok());
  fs::remove_all(game);
  // Once the folder is removed, the OS error text comes back and the launcher is not called a
  // second time.
  Answer missing = run_sync("open_instance_folder", with_id());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(opened.size(), 1u) << "only an existing folder goes to the file manager";
}

}  // namespace
}  // namespace pellux::app
