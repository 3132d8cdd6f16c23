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

Answer cmd_get_version() { return records::json_string(kLauncherVersion); }

Answer cmd_get_settings() { return answer_record(storage::load_settings()); }

Answer cmd_save_settings(records::LauncherSettings settings) {
  return answer_record(storage::save_settings_body(settings));
}

Answer cmd_list_accounts() { return answer_record(storage::list_accounts_body()); }

Answer cmd_set_active_account(std::string id) { return answer_record(storage::set_active_account_body(id)); }

Answer cmd_remove_account(std::string id) { return answer_record(storage::remove_account_body(id)); }

Answer cmd_rename_minecraft_skin(std::string skin_id, std::string name) {
  PELLUX_CHECK(storage::rename_minecraft_skin_body(skin_id, name));
  return std::string("null");
}

Answer cmd_list_instances() { return answer_record(storage::list_instances_body()); }

Answer cmd_create_instance(records::CreateInstanceInput input) {
  return answer_record(storage::create_instance_body(input));
}

Answer cmd_delete_instance(std::string id) {
  PELLUX_TRY(bool deleted, storage::delete_instance_body(id));
  return bool_json(deleted);
}

Answer cmd_update_personal_profile(records::PersonalProfileInput input) {
  return answer_record(storage::update_personal_profile_store(input));
}

Answer cmd_update_instance_preferences(records::InstancePreferencesInput input) {
  return answer_record(storage::update_instance_preferences_store(input));
}

namespace {
constexpr const char* kNoDownloadText = "Aucun téléchargement Modrinth en cours";
}  // namespace

Answer cmd_pause_modrinth_download(bool paused) {
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  control->paused.store(paused);
  return bool_json(paused);
}

Answer cmd_cancel_modrinth_download() {
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  control->cancelled.store(true);
  control->paused.store(false);
  return std::string("true");
}

}  // namespace pellux::app
