// The synchronous commands of version, settings, accounts, instances and the Modrinth download
// control. Each calls the storage body and answers with the record writer.
#include "app/app_context.hpp"
#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/global_state.hpp"
#include "storage/account_store.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"

namespace pellux::app {

// Copies the compile-time kLauncherVersion into an owned string; this command cannot fail.
Result<Text> cmd_get_version() { return std::string(kLauncherVersion); }

Result<records::LauncherSettings> cmd_get_settings() { return storage::load_settings(); }

// Answers with the settings that storage returns from the save, not with the argument as given.
Result<records::LauncherSettings> cmd_save_settings(records::LauncherSettings settings) {
  return storage::save_settings_body(settings);
}

Result<AccountList> cmd_list_accounts() { return storage::list_accounts_body(); }

Result<AccountList> cmd_set_active_account(std::string id) { return storage::set_active_account_body(id); }

Result<AccountList> cmd_remove_account(std::string id) { return storage::remove_account_body(id); }

Result<Null> cmd_rename_minecraft_skin(std::string skin_id, std::string name) {
  // A storage failure is returned as the answer's error; on success the page gets null.
  PELLUX_CHECK(storage::rename_minecraft_skin_body(skin_id, name));
  return records::Null{};
}

Result<InstanceList> cmd_list_instances() { return storage::list_instances_body(); }

Result<records::MinecraftInstance> cmd_create_instance(records::CreateInstanceInput input) {
  return storage::create_instance_body(input);
}

Result<bool> cmd_delete_instance(std::string id) {
  // A storage error passes through unchanged; otherwise its true or false is the answer.
  PELLUX_TRY(bool deleted, storage::delete_instance_body(id));
  return deleted;
}

Result<records::MinecraftInstance> cmd_update_personal_profile(records::PersonalProfileInput input) {
  return storage::update_personal_profile_store(input);
}

Result<records::MinecraftInstance> cmd_update_instance_preferences(records::InstancePreferencesInput input) {
  return storage::update_instance_preferences_store(input);
}

namespace {
// The shared failure text of pause and cancel when no download control is current.
constexpr const char* kNoDownloadText = "Aucun téléchargement Modrinth en cours";
}  // namespace

Result<bool> cmd_pause_modrinth_download(bool paused) {
  // The shared_ptr keeps the control alive for this call even if the current download ends
  // meanwhile; the answer echoes the requested flag, so pause(false) answers false.
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  control->paused.store(paused);
  return paused;
}

Result<bool> cmd_cancel_modrinth_download() {
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  // Unlike pause, cancel hands the control to the modrinth code instead of setting a field, and
  // answers true once that returns.
  modrinth::cancel_download(*control);
  return true;
}

}  // namespace pellux::app
