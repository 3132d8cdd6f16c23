// The synchronous wrappers of settings, instances, accounts and the Modrinth download control,
// called through the dispatcher as the page calls them.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "app/global_state.hpp"
#include "app_test_env.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "records/settings.hpp"
#include "storage/data_folder.hpp"
#include "support/files.hpp"

namespace pellux::app {
namespace {

using testing::run_sync;
using testing::TempHome;
using CoreCommands = TempHome;
using ::pellux::testing::read_file;

// The first get_settings on an empty home writes settings.json with the defaults and answers that
// same record in compact form.
TEST_F(CoreCommands, GetSettingsWritesAndAnswersTheDefaults) {
  Answer answer = run_sync("get_settings");
  ASSERT_TRUE(answer.ok()) << answer.error();
  std::filesystem::path file = data_folder() / "settings.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  auto stored = records::from_text<records::LauncherSettings>(read_file(file));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, records::default_launcher_settings());
  EXPECT_EQ(*answer, records::to_compact(records::default_launcher_settings()));
}

TEST_F(CoreCommands, SaveSettingsWithBadArgumentsLeavesTheFileAlone) {
  ASSERT_TRUE(run_sync("get_settings").ok());
  std::filesystem::path file = data_folder() / "settings.json";
  std::string before = read_file(file);
  // Three rejected shapes: the key missing, text instead of an object, and an object that does not
  // read as LauncherSettings. Each error names the settings key.
  for (const char* args : {"{}", R"({"settings":"x"})", R"({"settings":{"memoryMinMb":1}})"}) {
    Answer answer = run_sync("save_settings", args);
    ASSERT_FALSE(answer.ok()) << args;
    EXPECT_TRUE(answer.error().starts_with("invalid args `settings` for command `save_settings`: ")) << answer.error();
  }
  // The byte-for-byte comparison shows that no rejected call touched the file.
  EXPECT_EQ(read_file(file), before);
}

TEST_F(CoreCommands, SaveSettingsStoresAndAnswersTheRecord) {
  records::LauncherSettings settings;
  settings.memoryMaxMb = 4096;
  settings.javaPath = "/usr/bin/java";
  std::string compact = records::to_compact(settings);
  // An unknown top-level key beside settings is ignored. The answer is the stored record, and a
  // later get_settings reads back the same text.
  Answer saved = run_sync("save_settings", "{\"settings\":" + compact + ",\"other\":true}");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, compact);
  Answer loaded = run_sync("get_settings");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, compact);
}

TEST_F(CoreCommands, InstancesAreCreatedListedAndDeleted) {
  Answer created = run_sync("create_instance",
                            R"({"input":{"name":"Survie","minecraftVersion":"1.20.1","loader":"fabric"}})");
  ASSERT_TRUE(created.ok()) << created.error();
  auto instance = records::from_text<records::MinecraftInstance>(*created);
  ASSERT_TRUE(instance.ok()) << instance.error();
  EXPECT_EQ(instance->name, "Survie");

  Answer listed = run_sync("list_instances");
  ASSERT_TRUE(listed.ok());
  // The list holds the created record exactly as create_instance answered it.
  EXPECT_EQ(*listed, "[" + *created + "]");

  // json_string quotes the id, so it goes in as a JSON string.
  Answer deleted = run_sync("delete_instance", "{\"id\":" + records::json_string(instance->id) + "}");
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(*deleted, "true");
  EXPECT_EQ(run_sync("list_instances").value(), "[]");
}

TEST_F(CoreCommands, RenameSkinStopsAtTheFirstBadArgument) {
  // name also has the wrong type, but the missing skinId is the one reported, so reading stops at
  // the first failing key.
  Answer answer = run_sync("rename_minecraft_skin", R"({"name":12})");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "invalid args `skinId` for command `rename_minecraft_skin`: command rename_minecraft_skin missing "
            "required key skinId");
  // With the layout in place, the same call gets past its arguments and answers null.
  ASSERT_TRUE(storage::ensure_data_layout().ok());  // done by the setup hook at start-up
  Answer renamed = run_sync("rename_minecraft_skin", R"({"skinId":"s1","name":"Cape"})");
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(*renamed, "null");
}

TEST_F(CoreCommands, AccountsListIsEmptyWithoutAnIndex) {
  Answer answer = run_sync("list_accounts");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "[]");
}

// The download slot is process-wide and set once per download; the cases run in order in one test.
TEST(ModrinthDownloadControl, PauseAndCancelReachTheLatestDownload) {
  // The slot is process-wide, so these no-download checks run only if no earlier test in this
  // process left a control in it.
  if (!current_download_control()) {
    for (const char* args : {R"({"paused":true})", R"({"paused":false})"}) {
      Answer pause = run_sync("pause_modrinth_download", args);
      ASSERT_FALSE(pause.ok());
      EXPECT_EQ(pause.error(), "Aucun téléchargement Modrinth en cours");
    }
    Answer cancel = run_sync("cancel_modrinth_download");
    ASSERT_FALSE(cancel.ok());
    EXPECT_EQ(cancel.error(), "Aucun téléchargement Modrinth en cours");
  }

  // new_download_control puts a fresh control in the slot. pause answers the requested state and
  // sets the control's flag to match.
  std::shared_ptr<DownloadControl> first = new_download_control();
  EXPECT_EQ(run_sync("pause_modrinth_download", R"({"paused":true})").value(), "true");
  EXPECT_TRUE(first->paused.load());
  EXPECT_EQ(run_sync("pause_modrinth_download", R"({"paused":false})").value(), "false");
  EXPECT_FALSE(first->paused.load());

  // Cancelling a paused download: cancel set, pause cleared.
  first->paused.store(true);
  EXPECT_EQ(run_sync("cancel_modrinth_download").value(), "true");
  EXPECT_TRUE(first->cancelled.load());
  EXPECT_FALSE(first->paused.load());

  // A newer download takes the slot; the old control no longer changes.
  std::shared_ptr<DownloadControl> second = new_download_control();
  // first's cancel flag is cleared so that only the pause flags matter. The pause then reaches
  // second and leaves first untouched.
  first->cancelled.store(false);
  EXPECT_EQ(run_sync("pause_modrinth_download", R"({"paused":true})").value(), "true");
  EXPECT_TRUE(second->paused.load());
  EXPECT_FALSE(first->paused.load());
}

}  // namespace
}  // namespace pellux::app
