#pragma once
// The page's commands, each declared once: its name, its kind and its arguments in the order the
// command reads them. Everything else is derived from this list:
//   - the body's prototype (app/commands/bodies.hpp), named cmd_<name>:
//       Sync, Dialog:  Answer cmd_<name>(<arguments>)
//       Async:         void cmd_<name>(Reply reply, <arguments>)
//   - the dispatcher's routing and argument reading (app/dispatcher.cpp): each argument is taken
//     from the page's object by its key, with the reader of its type, before the body runs;
//   - the description generated at build time (build/generated/commands.json and commands.ts),
//     which the front-end build checks the bridge against and the end-to-end tests read.
//
// Kinds: Sync runs on the serial worker, in call order; Dialog is a Sync command that opens a
// file dialog: only the dialog goes to the main thread, its file work stays on the serial worker
// (still in call order); Async runs on the command pool.
// Arguments: ARG(type, key), the key written as the page spells it. A std::optional type reads a
// missing key or null as nothing. Types hold no comma (use an alias).
// The bridge (window.launcher) has one method per command, named in camelCase, except for the
// commands listed in PELLUX_COMMANDS_WITHOUT_METHOD, which pages call directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/modrinth.hpp"
#include "records/settings.hpp"
#include "records/update.hpp"

namespace pellux::app {
using Text = std::string;
using OptText = std::optional<std::string>;
using TextList = std::vector<std::string>;
using OptU16 = std::optional<std::uint16_t>;
}  // namespace pellux::app

// clang-format off
#define PELLUX_COMMANDS(COMMAND, ARG)                                                                  \
  COMMAND(get_version, Sync)                                                                           \
  COMMAND(get_settings, Sync)                                                                          \
  COMMAND(save_settings, Sync, ARG(records::LauncherSettings, settings))                               \
  COMMAND(get_data_path, Sync)                                                                         \
  COMMAND(detect_java, Sync)                                                                           \
  COMMAND(list_accounts, Sync)                                                                         \
  COMMAND(set_active_account, Sync, ARG(Text, id))                                                     \
  COMMAND(remove_account, Sync, ARG(Text, id))                                                         \
  COMMAND(rename_minecraft_skin, Sync, ARG(Text, skinId), ARG(Text, name))                             \
  COMMAND(list_instances, Sync)                                                                        \
  COMMAND(create_instance, Sync, ARG(records::CreateInstanceInput, input))                             \
  COMMAND(delete_instance, Sync, ARG(Text, id))                                                        \
  COMMAND(update_personal_profile, Sync, ARG(records::PersonalProfileInput, input))                    \
  COMMAND(update_instance_preferences, Sync, ARG(records::InstancePreferencesInput, input))            \
  COMMAND(list_instance_screenshots, Sync, ARG(Text, id))                                              \
  COMMAND(delete_instance_screenshot, Sync, ARG(Text, id), ARG(Text, name))                            \
  COMMAND(set_instance_icon, Sync, ARG(Text, id), ARG(OptText, icon))                                  \
  COMMAND(list_instance_mods, Sync, ARG(Text, id))                                                     \
  COMMAND(list_instance_resourcepacks, Sync, ARG(Text, id))                                            \
  COMMAND(set_instance_resourcepacks, Sync, ARG(Text, id), ARG(TextList, enabled))                     \
  COMMAND(export_instance_options, Dialog, ARG(Text, id))                                              \
  COMMAND(import_instance_options, Dialog, ARG(Text, id))                                              \
  COMMAND(copy_instance_options, Sync, ARG(Text, sourceId), ARG(Text, targetId))                       \
  COMMAND(export_skin_png, Dialog, ARG(Text, filename), ARG(Text, dataBase64))                         \
  COMMAND(open_instance_folder, Sync, ARG(Text, id))                                                   \
  COMMAND(get_session_log_text, Sync, ARG(std::uint32_t, pid))                                         \
  COMMAND(pause_modrinth_download, Sync, ARG(bool, paused))                                            \
  COMMAND(cancel_modrinth_download, Sync)                                                              \
  COMMAND(login_microsoft, Async)                                                                      \
  COMMAND(refresh_account, Async, ARG(Text, id))                                                       \
  COMMAND(list_minecraft_skins, Async)                                                                 \
  COMMAND(apply_minecraft_skin, Async, ARG(Text, skinId), ARG(Text, url), ARG(Text, variant))          \
  COMMAND(upload_minecraft_skin, Async, ARG(Text, dataBase64), ARG(Text, variant), ARG(OptText, name)) \
  COMMAND(get_minecraft_versions, Async)                                                               \
  COMMAND(get_loader_versions, Async, ARG(records::LoaderType, loader), ARG(Text, minecraftVersion))   \
  COMMAND(install_instance, Async, ARG(Text, id))                                                      \
  COMMAND(launch_instance, Async, ARG(Text, id))                                                       \
  COMMAND(launch_instance_with_account, Async, ARG(Text, id), ARG(Text, accountId))                    \
  COMMAND(get_server_catalog, Async, ARG(bool, force))                                                 \
  COMMAND(add_server_access_key, Async, ARG(Text, key))                                                \
  COMMAND(get_server_profile_status, Async, ARG(Text, profileId))                                      \
  COMMAND(get_server_live_status, Async, ARG(Text, profileId))                                         \
  COMMAND(get_direct_server_status, Async, ARG(Text, host), ARG(OptU16, port))                         \
  COMMAND(sync_server_profile, Async, ARG(Text, profileId))                                            \
  COMMAND(repair_server_profile, Async, ARG(Text, profileId))                                          \
  COMMAND(launch_server_profile, Async, ARG(Text, profileId))                                          \
  COMMAND(launch_server_profile_with_account, Async, ARG(Text, profileId), ARG(Text, accountId))       \
  COMMAND(open_server_profile_folder, Async, ARG(Text, profileId))                                     \
  COMMAND(search_modrinth, Async, ARG(records::ModrinthSearchInput, input))                            \
  COMMAND(install_modrinth_content, Async, ARG(Text, projectId), ARG(Text, projectType),               \
          ARG(Text, instanceId))                                                                       \
  COMMAND(install_modrinth_modpack, Async, ARG(Text, projectId), ARG(OptText, preferredMinecraftVersion), \
          ARG(OptText, preferredLoader))                                                               \
  COMMAND(pellux_skins_login, Async, ARG(Text, identifier), ARG(Text, password))                       \
  COMMAND(pellux_skins_register, Async, ARG(Text, email), ARG(Text, username), ARG(Text, password))    \
  COMMAND(pellux_skins_me, Async)                                                                      \
  COMMAND(pellux_skins_logout, Async)                                                                  \
  COMMAND(pellux_skins_list, Async)                                                                    \
  COMMAND(pellux_skins_upload, Async, ARG(Text, dataBase64), ARG(Text, name), ARG(Text, model))        \
  COMMAND(pellux_skins_delete, Async, ARG(Text, filename))                                             \
  COMMAND(pellux_skins_skin_data, Async, ARG(Text, filename))                                          \
  COMMAND(pellux_skins_url_data, Async, ARG(Text, url))                                                \
  COMMAND(pellux_skins_skin_folder, Async, ARG(Text, filename), ARG(OptText, folderId))                \
  COMMAND(pellux_skins_folders, Async)                                                                 \
  COMMAND(pellux_skins_folder_create, Async, ARG(Text, name))                                          \
  COMMAND(pellux_skins_folder_rename, Async, ARG(Text, id), ARG(Text, name))                           \
  COMMAND(pellux_skins_folder_delete, Async, ARG(Text, id))                                            \
  COMMAND(pellux_skins_folder_cover, Async, ARG(Text, id), ARG(Text, dataBase64))                      \
  COMMAND(social_login, Async)                                                                         \
  COMMAND(social_me, Async, ARG(Text, uuid))                                                           \
  COMMAND(social_search, Async, ARG(Text, uuid), ARG(Text, q))                                         \
  COMMAND(social_friends, Async, ARG(Text, uuid))                                                      \
  COMMAND(social_friend_request, Async, ARG(Text, uuid), ARG(Text, target))                            \
  COMMAND(social_friend_accept, Async, ARG(Text, uuid), ARG(Text, target))                             \
  COMMAND(social_friend_remove, Async, ARG(Text, uuid), ARG(Text, target))                             \
  COMMAND(social_messages, Async, ARG(Text, uuid), ARG(Text, other), ARG(OptText, after))              \
  COMMAND(social_send, Async, ARG(Text, uuid), ARG(Text, to), ARG(Text, body))                         \
  COMMAND(social_send_image, Async, ARG(Text, uuid), ARG(Text, to), ARG(Text, name), ARG(Text, dataBase64)) \
  COMMAND(social_send_skin, Async, ARG(Text, uuid), ARG(Text, to), ARG(Text, name), ARG(Text, variant), \
          ARG(Text, skinSource))                                                                       \
  COMMAND(social_skin_data, Async, ARG(Text, url))                                                     \
  COMMAND(social_realtime_url, Async, ARG(Text, uuid))                                                 \
  COMMAND(check_launcher_update, Async)                                                                \
  COMMAND(install_launcher_update, Async, ARG(records::LauncherUpdateInfo, update))

// The session-log console reads its log through the channel itself: no bridge method.
#define PELLUX_COMMANDS_WITHOUT_METHOD(X) X(get_session_log_text)
// clang-format on
