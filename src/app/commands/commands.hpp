/*
 * Declares one entry point per page command that takes the whole CommandCall and returns its
 * Answer directly. On success the Answer carries the result's JSON text; on failure it carries the
 * error text. Reading the camelCase arguments from call.args, and any window handle from
 * call.webview, is left to each function. These names match the cmd_<name> bodies derived from the
 * declaration list, but the CommandCall parameter makes them separate overloads. Which one a call
 * reaches depends only on the argument it passes.
 */
#pragma once
// Every command of the page, one function each; the dispatcher's table names them.
// Synchronous ones run on the main thread, asynchronous ones on the worker pool.
#include "app/command.hpp"
#include "app/content_commands.hpp"
#include "app/global_state.hpp"

namespace pellux::app {

// Synchronous: version, settings, accounts, instances, session logs, Modrinth download control.
Answer cmd_get_version(const CommandCall& call);
// Every function here returns an Answer instead of taking a Reply, so even those under the
// asynchronous headings answer exactly once, when they return.
Answer cmd_get_settings(const CommandCall& call);
Answer cmd_save_settings(const CommandCall& call);
Answer cmd_detect_java(const CommandCall& call);
Answer cmd_list_accounts(const CommandCall& call);
Answer cmd_set_active_account(const CommandCall& call);
Answer cmd_remove_account(const CommandCall& call);
Answer cmd_rename_minecraft_skin(const CommandCall& call);
Answer cmd_list_instances(const CommandCall& call);
Answer cmd_create_instance(const CommandCall& call);
Answer cmd_delete_instance(const CommandCall& call);
Answer cmd_update_personal_profile(const CommandCall& call);
Answer cmd_update_instance_preferences(const CommandCall& call);
Answer cmd_get_session_log_text(const CommandCall& call);
Answer cmd_pause_modrinth_download(const CommandCall& call);
Answer cmd_cancel_modrinth_download(const CommandCall& call);

// Asynchronous: accounts.
Answer cmd_login_microsoft(const CommandCall& call);
Answer cmd_refresh_account(const CommandCall& call);
Answer cmd_list_minecraft_skins(const CommandCall& call);
Answer cmd_apply_minecraft_skin(const CommandCall& call);
Answer cmd_upload_minecraft_skin(const CommandCall& call);

// Asynchronous: minecraft.
Answer cmd_get_minecraft_versions(const CommandCall& call);
Answer cmd_get_loader_versions(const CommandCall& call);
Answer cmd_install_instance(const CommandCall& call);
Answer cmd_launch_instance(const CommandCall& call);
Answer cmd_launch_instance_with_account(const CommandCall& call);

// Asynchronous: server profiles.
Answer cmd_get_server_catalog(const CommandCall& call);
Answer cmd_add_server_access_key(const CommandCall& call);
Answer cmd_get_server_profile_status(const CommandCall& call);
Answer cmd_get_server_live_status(const CommandCall& call);
Answer cmd_get_direct_server_status(const CommandCall& call);
Answer cmd_sync_server_profile(const CommandCall& call);
Answer cmd_repair_server_profile(const CommandCall& call);
Answer cmd_launch_server_profile(const CommandCall& call);
Answer cmd_launch_server_profile_with_account(const CommandCall& call);
Answer cmd_open_server_profile_folder(const CommandCall& call);

// Asynchronous: modrinth.
Answer cmd_search_modrinth(const CommandCall& call);
Answer cmd_install_modrinth_content(const CommandCall& call);
Answer cmd_install_modrinth_modpack(const CommandCall& call);

// Asynchronous: pellux skins.
Answer cmd_pellux_skins_login(const CommandCall& call);
Answer cmd_pellux_skins_register(const CommandCall& call);
Answer cmd_pellux_skins_me(const CommandCall& call);
Answer cmd_pellux_skins_logout(const CommandCall& call);
Answer cmd_pellux_skins_list(const CommandCall& call);
Answer cmd_pellux_skins_upload(const CommandCall& call);
Answer cmd_pellux_skins_delete(const CommandCall& call);
Answer cmd_pellux_skins_skin_data(const CommandCall& call);
Answer cmd_pellux_skins_url_data(const CommandCall& call);
Answer cmd_pellux_skins_skin_folder(const CommandCall& call);
Answer cmd_pellux_skins_folders(const CommandCall& call);
Answer cmd_pellux_skins_folder_create(const CommandCall& call);
Answer cmd_pellux_skins_folder_rename(const CommandCall& call);
Answer cmd_pellux_skins_folder_delete(const CommandCall& call);
Answer cmd_pellux_skins_folder_cover(const CommandCall& call);

// Asynchronous: social.
Answer cmd_social_login(const CommandCall& call);
Answer cmd_social_me(const CommandCall& call);
Answer cmd_social_search(const CommandCall& call);
Answer cmd_social_friends(const CommandCall& call);
Answer cmd_social_friend_request(const CommandCall& call);
Answer cmd_social_friend_accept(const CommandCall& call);
Answer cmd_social_friend_remove(const CommandCall& call);
Answer cmd_social_messages(const CommandCall& call);
Answer cmd_social_send(const CommandCall& call);
Answer cmd_social_send_image(const CommandCall& call);
Answer cmd_social_send_skin(const CommandCall& call);
Answer cmd_social_skin_data(const CommandCall& call);
Answer cmd_social_realtime_url(const CommandCall& call);

// Asynchronous: updater.
Answer cmd_check_launcher_update(const CommandCall& call);
Answer cmd_install_launcher_update(const CommandCall& call);

}  // namespace pellux::app
