// The synchronous commands of version, settings, accounts, instances and the Modrinth download
// control. Each reads its arguments, calls the storage body and answers with the record writer.
#include "app/app_context.hpp"
#include "app/commands/commands.hpp"
#include "app/commands/read_args.hpp"
#include "app/global_state.hpp"
#include "storage/account_store.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"

namespace pellux::app {

Answer cmd_get_version(const CommandCall&) { return records::json_string(kLauncherVersion); }

Answer cmd_get_settings(const CommandCall&) { return answer_record(storage::load_settings()); }

Answer cmd_save_settings(const CommandCall& call) {
  PELLUX_ARG(records::LauncherSettings, settings, "settings");
  return answer_record(storage::save_settings_body(settings));
}

Answer cmd_list_accounts(const CommandCall&) { return answer_record(storage::list_accounts_body()); }

Answer cmd_set_active_account(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::set_active_account_body(id));
}

Answer cmd_remove_account(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::remove_account_body(id));
}

Answer cmd_rename_minecraft_skin(const CommandCall& call) {
  PELLUX_ARG(std::string, skin_id, "skinId");
  PELLUX_ARG(std::string, name, "name");
  Status done = storage::rename_minecraft_skin_body(skin_id, name);
  if (!done) return fail(done.error());
  return std::string("null");
}

Answer cmd_list_instances(const CommandCall&) { return answer_record(storage::list_instances_body()); }

Answer cmd_create_instance(const CommandCall& call) {
  PELLUX_ARG(records::CreateInstanceInput, input, "input");
  return answer_record(storage::create_instance_body(input));
}

Answer cmd_delete_instance(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  Result<bool> deleted = storage::delete_instance_body(id);
  if (!deleted) return fail(deleted.error());
  return bool_json(*deleted);
}

Answer cmd_update_personal_profile(const CommandCall& call) {
  PELLUX_ARG(records::PersonalProfileInput, input, "input");
  return answer_record(storage::update_personal_profile_store(input));
}

Answer cmd_update_instance_preferences(const CommandCall& call) {
  PELLUX_ARG(records::InstancePreferencesInput, input, "input");
  return answer_record(storage::update_instance_preferences_store(input));
}

namespace {
constexpr const char* kNoDownloadText = "Aucun téléchargement Modrinth en cours";
}  // namespace

Answer cmd_pause_modrinth_download(const CommandCall& call) {
  PELLUX_ARG(bool, paused, "paused");
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  control->paused.store(paused);
  return bool_json(paused);
}

Answer cmd_cancel_modrinth_download(const CommandCall&) {
  std::shared_ptr<DownloadControl> control = current_download_control();
  if (!control) return fail(kNoDownloadText);
  control->cancelled.store(true);
  control->paused.store(false);
  return std::string("true");
}

}  // namespace pellux::app
