#include "app/dispatcher.hpp"

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <utility>

#include "app/commands/commands.hpp"
#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "records/args.hpp"
#include "records/codec.hpp"

namespace pellux::app {

namespace {

constexpr std::array<CommandEntry, 81> kCommands = {{
    {"get_version", CommandKind::Sync, &cmd_get_version},
    {"get_settings", CommandKind::Sync, &cmd_get_settings},
    {"save_settings", CommandKind::Sync, &cmd_save_settings},
    {"get_data_path", CommandKind::Sync, &cmd_get_data_path},
    {"detect_java", CommandKind::Sync, &cmd_detect_java},
    {"list_accounts", CommandKind::Sync, &cmd_list_accounts},
    {"set_active_account", CommandKind::Sync, &cmd_set_active_account},
    {"remove_account", CommandKind::Sync, &cmd_remove_account},
    {"rename_minecraft_skin", CommandKind::Sync, &cmd_rename_minecraft_skin},
    {"list_instances", CommandKind::Sync, &cmd_list_instances},
    {"create_instance", CommandKind::Sync, &cmd_create_instance},
    {"delete_instance", CommandKind::Sync, &cmd_delete_instance},
    {"update_personal_profile", CommandKind::Sync, &cmd_update_personal_profile},
    {"update_instance_preferences", CommandKind::Sync, &cmd_update_instance_preferences},
    {"list_instance_screenshots", CommandKind::Sync, &cmd_list_instance_screenshots},
    {"delete_instance_screenshot", CommandKind::Sync, &cmd_delete_instance_screenshot},
    {"set_instance_icon", CommandKind::Sync, &cmd_set_instance_icon},
    {"list_instance_mods", CommandKind::Sync, &cmd_list_instance_mods},
    {"list_instance_resourcepacks", CommandKind::Sync, &cmd_list_instance_resourcepacks},
    {"set_instance_resourcepacks", CommandKind::Sync, &cmd_set_instance_resourcepacks},
    {"export_instance_options", CommandKind::Sync, &cmd_export_instance_options},
    {"import_instance_options", CommandKind::Sync, &cmd_import_instance_options},
    {"copy_instance_options", CommandKind::Sync, &cmd_copy_instance_options},
    {"export_skin_png", CommandKind::Sync, &cmd_export_skin_png},
    {"open_instance_folder", CommandKind::Sync, &cmd_open_instance_folder},
    {"get_session_log_text", CommandKind::Sync, &cmd_get_session_log_text},
    {"pause_modrinth_download", CommandKind::Sync, &cmd_pause_modrinth_download},
    {"cancel_modrinth_download", CommandKind::Sync, &cmd_cancel_modrinth_download},
    {"login_microsoft", CommandKind::Async, &cmd_login_microsoft},
    {"refresh_account", CommandKind::Async, &cmd_refresh_account},
    {"list_minecraft_skins", CommandKind::Async, &cmd_list_minecraft_skins},
    {"apply_minecraft_skin", CommandKind::Async, &cmd_apply_minecraft_skin},
    {"upload_minecraft_skin", CommandKind::Async, &cmd_upload_minecraft_skin},
    {"get_minecraft_versions", CommandKind::Async, &cmd_get_minecraft_versions},
    {"get_loader_versions", CommandKind::Async, &cmd_get_loader_versions},
    {"install_instance", CommandKind::Async, &cmd_install_instance},
    {"launch_instance", CommandKind::Async, &cmd_launch_instance},
    {"launch_instance_with_account", CommandKind::Async, &cmd_launch_instance_with_account},
    {"get_server_catalog", CommandKind::Async, &cmd_get_server_catalog},
    {"add_server_access_key", CommandKind::Async, &cmd_add_server_access_key},
    {"get_server_profile_status", CommandKind::Async, &cmd_get_server_profile_status},
    {"get_server_live_status", CommandKind::Async, &cmd_get_server_live_status},
    {"get_direct_server_status", CommandKind::Async, &cmd_get_direct_server_status},
    {"sync_server_profile", CommandKind::Async, &cmd_sync_server_profile},
    {"repair_server_profile", CommandKind::Async, &cmd_repair_server_profile},
    {"launch_server_profile", CommandKind::Async, &cmd_launch_server_profile},
    {"launch_server_profile_with_account", CommandKind::Async, &cmd_launch_server_profile_with_account},
    {"open_server_profile_folder", CommandKind::Async, &cmd_open_server_profile_folder},
    {"search_modrinth", CommandKind::Async, &cmd_search_modrinth},
    {"install_modrinth_content", CommandKind::Async, &cmd_install_modrinth_content},
    {"install_modrinth_modpack", CommandKind::Async, &cmd_install_modrinth_modpack},
    {"pellux_skins_login", CommandKind::Async, &cmd_pellux_skins_login},
    {"pellux_skins_register", CommandKind::Async, &cmd_pellux_skins_register},
    {"pellux_skins_me", CommandKind::Async, &cmd_pellux_skins_me},
    {"pellux_skins_logout", CommandKind::Async, &cmd_pellux_skins_logout},
    {"pellux_skins_list", CommandKind::Async, &cmd_pellux_skins_list},
    {"pellux_skins_upload", CommandKind::Async, &cmd_pellux_skins_upload},
    {"pellux_skins_delete", CommandKind::Async, &cmd_pellux_skins_delete},
    {"pellux_skins_skin_data", CommandKind::Async, &cmd_pellux_skins_skin_data},
    {"pellux_skins_url_data", CommandKind::Async, &cmd_pellux_skins_url_data},
    {"pellux_skins_skin_folder", CommandKind::Async, &cmd_pellux_skins_skin_folder},
    {"pellux_skins_folders", CommandKind::Async, &cmd_pellux_skins_folders},
    {"pellux_skins_folder_create", CommandKind::Async, &cmd_pellux_skins_folder_create},
    {"pellux_skins_folder_rename", CommandKind::Async, &cmd_pellux_skins_folder_rename},
    {"pellux_skins_folder_delete", CommandKind::Async, &cmd_pellux_skins_folder_delete},
    {"pellux_skins_folder_cover", CommandKind::Async, &cmd_pellux_skins_folder_cover},
    {"social_login", CommandKind::Async, &cmd_social_login},
    {"social_me", CommandKind::Async, &cmd_social_me},
    {"social_search", CommandKind::Async, &cmd_social_search},
    {"social_friends", CommandKind::Async, &cmd_social_friends},
    {"social_friend_request", CommandKind::Async, &cmd_social_friend_request},
    {"social_friend_accept", CommandKind::Async, &cmd_social_friend_accept},
    {"social_friend_remove", CommandKind::Async, &cmd_social_friend_remove},
    {"social_messages", CommandKind::Async, &cmd_social_messages},
    {"social_send", CommandKind::Async, &cmd_social_send},
    {"social_send_image", CommandKind::Async, &cmd_social_send_image},
    {"social_send_skin", CommandKind::Async, &cmd_social_send_skin},
    {"social_skin_data", CommandKind::Async, &cmd_social_skin_data},
    {"social_realtime_url", CommandKind::Async, &cmd_social_realtime_url},
    {"check_launcher_update", CommandKind::Async, &cmd_check_launcher_update},
    {"install_launcher_update", CommandKind::Async, &cmd_install_launcher_update},
}};

constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
static_assert(names_are_unique(), "a command name appears twice in the table");

// Automation only: lets the end-to-end tests make the core send an event.
Answer cmd_test_emit(const CommandCall& call) {
  auto event = records::arg<std::string>(call.args, call.name, "event");
  if (!event) return fail(event.error());
  auto it = call.args.find("payload");
  std::string payload = it == call.args.end() ? "null" : records::to_compact(*it);
  if (auto sent = emit(*event, std::move(payload)); !sent) return std::move(sent).take_error();
  return std::string("null");
}
constexpr CommandEntry kTestEmit{"__test_emit", CommandKind::Sync, &cmd_test_emit};

std::atomic<bool> g_test_commands{false};

// Main-thread state: set while a synchronous command runs, and the calls that arrived meanwhile.
bool g_sync_running = false;
struct Waiting {
  const CommandEntry* entry;
  CommandCall call;
  Responder respond;
};
std::deque<Waiting> g_waiting;

Answer run_body(const CommandEntry& entry, const CommandCall& call) {
  try {
    return entry.run(call);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("Erreur interne inattendue.");
  }
}

const CommandEntry* lookup(std::string_view name) {
  if (const CommandEntry* entry = find_command(name)) return entry;
  if (g_test_commands.load() && name == kTestEmit.name) return &kTestEmit;
  return nullptr;
}

void drain_waiting();

void run_entry(const CommandEntry& entry, CommandCall call, Responder respond) {
  if (entry.kind == CommandKind::Async) {
    (void)command_pool().post([&entry, call = std::move(call), respond = std::move(respond)] {
      Answer answer = run_body(entry, call);
      respond(answer);
    });
    return;
  }
  g_sync_running = true;
  Answer answer = run_body(entry, call);
  g_sync_running = false;
  respond(answer);
  drain_waiting();
}

void drain_waiting() {
  while (!g_sync_running && !g_waiting.empty()) {
    Waiting next = std::move(g_waiting.front());
    g_waiting.pop_front();
    run_entry(*next.entry, std::move(next.call), std::move(next.respond));
  }
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

bool invoke_handler(CommandCall call, Responder respond) {
  const CommandEntry* entry = lookup(call.name);
  if (!entry) return false;
  if (g_sync_running) {
    // A file dialog's nested loop delivers messages while its command waits: hold them.
    g_waiting.push_back(Waiting{entry, std::move(call), std::move(respond)});
    return true;
  }
  run_entry(*entry, std::move(call), std::move(respond));
  return true;
}

void dispatch(CommandCall call, Responder respond) {
  std::string name = call.name;
  Responder copy = respond;
  if (!invoke_handler(std::move(call), std::move(respond))) copy(fail(not_found_text(name)));
}

void enable_test_commands(bool enabled) { g_test_commands.store(enabled); }

std::string answer_json(const Answer& answer) {
  if (answer.ok()) {
    const std::string& value = answer.value();
    return "{\"ok\":" + (value.empty() ? std::string("null") : value) + "}";
  }
  return "{\"err\":" + records::json_string(answer.error()) + "}";
}

}  // namespace pellux::app
