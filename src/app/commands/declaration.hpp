#pragma once
// The page's commands, each declared once: its name, its kind, its result and its arguments in the
// order the command reads them. Everything else is derived from this list:
//   - the body's prototype (app/commands/bodies.hpp), named cmd_<name>:
//       Sync, Dialog:  Result<R> cmd_<name>(<arguments>)
//       Async:         void cmd_<name>(ReplyWith<R> reply, <arguments>)
//     so a body can only answer with its declared result, which the record writer writes;
//   - the dispatcher's routing and argument reading (app/dispatcher.cpp): each argument is taken
//     from the page's object by its key, with the reader of its type, before the body runs;
//   - the description generated at build time (build/generated/commands.json and the page's
//     types in contract.ts), which the front-end build checks the bridge and the pages against and
//     the end-to-end tests read.
//
// Kinds: Sync runs on the serial worker, in call order; Dialog is a Sync command that opens a
// file dialog: only the dialog goes to the main thread, its file work stays on the serial worker
// (still in call order); Async runs on the command pool.
// Results: a record, a list or optional of one, text, bool, a number, or Null (the page gets null).
// Arguments: ARG(type, key), the key written as the page spells it. A std::optional type reads a
// missing key or null as nothing. Types hold no comma (use an alias).
// The bridge (window.launcher) has one method per command, named in camelCase, except for the
// commands listed in PELLUX_COMMANDS_WITHOUT_METHOD, which pages call directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/account.hpp"
#include "records/cloud_skins.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/modrinth.hpp"
#include "records/null.hpp"
#include "records/results.hpp"
#include "records/server_profile.hpp"
#include "records/server_status.hpp"
#include "records/settings.hpp"
#include "records/social.hpp"
#include "records/update.hpp"
#include "records/written.hpp"

namespace pellux::app {
using Text = std::string;
using OptText = std::optional<std::string>;
using TextList = std::vector<std::string>;
using OptU16 = std::optional<std::uint16_t>;
using Null = records::Null;
using AccountList = std::vector<records::Account>;
using InstanceList = std::vector<records::MinecraftInstance>;
// Written in place: the list carries every image whole.
using ScreenshotList = records::Written<std::vector<records::ScreenshotEntry>>;
using ModList = std::vector<records::ModFileEntry>;
using ResourcePackList = std::vector<records::ResourcePackEntry>;
using SkinList = std::vector<records::MinecraftSkinEntry>;
using GameVersionList = std::vector<records::GameVersionEntry>;
using LoaderVersionList = std::vector<records::LoaderVersionEntry>;
using OptPelluxUser = std::optional<records::PelluxUser>;
using CloudSkinList = std::vector<records::CloudSkin>;
using CloudFolderList = std::vector<records::CloudFolder>;
using SocialUserList = std::vector<records::SocialUser>;
using FriendList = std::vector<records::FriendEntry>;
using MessageList = std::vector<records::SocialMessage>;
using OptUpdateInfo = std::optional<records::LauncherUpdateInfo>;
}  // namespace pellux::app

// clang-format off
#define PELLUX_COMMANDS(COMMAND, ARG)                                                                                 \
  COMMAND(get_version, Sync, Text)                                                                                    \
  COMMAND(get_settings, Sync, records::LauncherSettings)                                                              \
  COMMAND(save_settings, Sync, records::LauncherSettings, ARG(records::LauncherSettings, settings))                   \
  COMMAND(get_data_path, Sync, Text)                                                                                  \
  COMMAND(detect_java, Sync, records::JavaDetection)                                                                  \
  COMMAND(list_accounts, Sync, AccountList)                                                                           \
  COMMAND(set_active_account, Sync, AccountList, ARG(Text, id))                                                       \
  COMMAND(remove_account, Sync, AccountList, ARG(Text, id))                                                           \
  COMMAND(rename_minecraft_skin, Sync, Null, ARG(Text, skinId), ARG(Text, name))                                      \
  COMMAND(list_instances, Sync, InstanceList)                                                                         \
  COMMAND(create_instance, Sync, records::MinecraftInstance, ARG(records::CreateInstanceInput, input))                \
  COMMAND(delete_instance, Sync, bool, ARG(Text, id))                                                                 \
  COMMAND(update_personal_profile, Sync, records::MinecraftInstance, ARG(records::PersonalProfileInput, input))       \
  COMMAND(update_instance_preferences, Sync, records::MinecraftInstance, ARG(records::InstancePreferencesInput, input)) \
  COMMAND(list_instance_screenshots, Sync, ScreenshotList, ARG(Text, id))                                             \
  COMMAND(delete_instance_screenshot, Sync, bool, ARG(Text, id), ARG(Text, name))                                     \
  COMMAND(set_instance_icon, Sync, records::MinecraftInstance, ARG(Text, id), ARG(OptText, icon))                     \
  COMMAND(list_instance_mods, Sync, ModList, ARG(Text, id))                                                           \
  COMMAND(list_instance_resourcepacks, Sync, ResourcePackList, ARG(Text, id))                                         \
  COMMAND(set_instance_resourcepacks, Sync, ResourcePackList, ARG(Text, id), ARG(TextList, enabled))                  \
  COMMAND(export_instance_options, Dialog, OptText, ARG(Text, id))                                                    \
  COMMAND(import_instance_options, Dialog, OptText, ARG(Text, id))                                                    \
  COMMAND(copy_instance_options, Sync, std::uint32_t, ARG(Text, sourceId), ARG(Text, targetId))                       \
  COMMAND(export_skin_png, Dialog, OptText, ARG(Text, filename), ARG(Text, dataBase64))                               \
  COMMAND(open_instance_folder, Sync, bool, ARG(Text, id))                                                            \
  COMMAND(get_session_log_text, Sync, Text, ARG(std::uint32_t, pid))                                                  \
  COMMAND(pause_modrinth_download, Sync, bool, ARG(bool, paused))                                                     \
  COMMAND(cancel_modrinth_download, Sync, bool)                                                                       \
  COMMAND(login_microsoft, Async, records::Account)                                                                   \
  COMMAND(refresh_account, Async, records::Account, ARG(Text, id))                                                    \
  COMMAND(list_minecraft_skins, Async, SkinList)                                                                      \
  COMMAND(apply_minecraft_skin, Async, SkinList, ARG(Text, skinId), ARG(Text, url), ARG(Text, variant))               \
  COMMAND(upload_minecraft_skin, Async, SkinList, ARG(Text, dataBase64), ARG(Text, variant), ARG(OptText, name))      \
  COMMAND(get_minecraft_versions, Async, GameVersionList)                                                             \
  COMMAND(get_loader_versions, Async, LoaderVersionList, ARG(records::LoaderType, loader), ARG(Text, minecraftVersion)) \
  COMMAND(install_instance, Async, bool, ARG(Text, id))                                                               \
  COMMAND(launch_instance, Async, records::LaunchResult, ARG(Text, id))                                               \
  COMMAND(launch_instance_with_account, Async, records::LaunchResult, ARG(Text, id), ARG(Text, accountId))            \
  COMMAND(get_server_catalog, Async, records::ServerCatalog, ARG(bool, force))                                        \
  COMMAND(add_server_access_key, Async, records::ServerCatalog, ARG(Text, key))                                       \
  COMMAND(get_server_profile_status, Async, records::ServerProfileStatus, ARG(Text, profileId))                       \
  COMMAND(get_server_live_status, Async, records::ServerLiveStatus, ARG(Text, profileId))                             \
  COMMAND(get_direct_server_status, Async, records::DirectServerStatus, ARG(Text, host), ARG(OptU16, port))           \
  COMMAND(sync_server_profile, Async, records::MinecraftInstance, ARG(Text, profileId))                               \
  COMMAND(repair_server_profile, Async, records::MinecraftInstance, ARG(Text, profileId))                             \
  COMMAND(launch_server_profile, Async, records::LaunchResult, ARG(Text, profileId))                                  \
  COMMAND(launch_server_profile_with_account, Async, records::LaunchResult, ARG(Text, profileId), ARG(Text, accountId)) \
  COMMAND(open_server_profile_folder, Async, bool, ARG(Text, profileId))                                              \
  COMMAND(search_modrinth, Async, records::ModrinthSearchResult, ARG(records::ModrinthSearchInput, input))            \
  COMMAND(install_modrinth_content, Async, records::ContentInstallResult, ARG(Text, projectId), ARG(Text, projectType), \
          ARG(Text, instanceId))                                                                                      \
  COMMAND(install_modrinth_modpack, Async, records::ModpackInstallResult, ARG(Text, projectId), ARG(OptText, preferredMinecraftVersion), \
          ARG(OptText, preferredLoader))                                                                              \
  COMMAND(pellux_skins_login, Async, records::PelluxUser, ARG(Text, identifier), ARG(Text, password))                 \
  COMMAND(pellux_skins_register, Async, records::PelluxUser, ARG(Text, email), ARG(Text, username), ARG(Text, password)) \
  COMMAND(pellux_skins_me, Async, OptPelluxUser)                                                                      \
  COMMAND(pellux_skins_logout, Async, bool)                                                                           \
  COMMAND(pellux_skins_list, Async, CloudSkinList)                                                                    \
  COMMAND(pellux_skins_upload, Async, records::CloudSkin, ARG(Text, dataBase64), ARG(Text, name), ARG(Text, model))   \
  COMMAND(pellux_skins_delete, Async, bool, ARG(Text, filename))                                                      \
  COMMAND(pellux_skins_skin_data, Async, Text, ARG(Text, filename))                                                   \
  COMMAND(pellux_skins_url_data, Async, Text, ARG(Text, url))                                                         \
  COMMAND(pellux_skins_skin_folder, Async, bool, ARG(Text, filename), ARG(OptText, folderId))                         \
  COMMAND(pellux_skins_folders, Async, CloudFolderList)                                                               \
  COMMAND(pellux_skins_folder_create, Async, records::CloudFolder, ARG(Text, name))                                   \
  COMMAND(pellux_skins_folder_rename, Async, records::CloudFolder, ARG(Text, id), ARG(Text, name))                    \
  COMMAND(pellux_skins_folder_delete, Async, bool, ARG(Text, id))                                                     \
  COMMAND(pellux_skins_folder_cover, Async, records::CloudFolder, ARG(Text, id), ARG(Text, dataBase64))               \
  COMMAND(social_login, Async, records::SocialUser)                                                                   \
  COMMAND(social_me, Async, records::SocialUser, ARG(Text, uuid))                                                     \
  COMMAND(social_search, Async, SocialUserList, ARG(Text, uuid), ARG(Text, q))                                        \
  COMMAND(social_friends, Async, FriendList, ARG(Text, uuid))                                                         \
  COMMAND(social_friend_request, Async, bool, ARG(Text, uuid), ARG(Text, target))                                     \
  COMMAND(social_friend_accept, Async, bool, ARG(Text, uuid), ARG(Text, target))                                      \
  COMMAND(social_friend_remove, Async, bool, ARG(Text, uuid), ARG(Text, target))                                      \
  COMMAND(social_messages, Async, MessageList, ARG(Text, uuid), ARG(Text, other), ARG(OptText, after))                \
  COMMAND(social_send, Async, records::SocialMessage, ARG(Text, uuid), ARG(Text, to), ARG(Text, body))                \
  COMMAND(social_send_image, Async, records::SocialMessage, ARG(Text, uuid), ARG(Text, to), ARG(Text, name), ARG(Text, dataBase64)) \
  COMMAND(social_send_skin, Async, records::SocialMessage, ARG(Text, uuid), ARG(Text, to), ARG(Text, name), ARG(Text, variant), \
          ARG(Text, skinSource))                                                                                      \
  COMMAND(social_skin_data, Async, Text, ARG(Text, url))                                                              \
  COMMAND(social_image_address, Async, Text, ARG(Text, url))                                                          \
  COMMAND(social_realtime_url, Async, Text, ARG(Text, uuid))                                                          \
  COMMAND(check_launcher_update, Async, OptUpdateInfo)                                                                \
  COMMAND(install_launcher_update, Async, bool, ARG(records::LauncherUpdateInfo, update))

// The session-log console reads its log through the channel itself: no bridge method.
#define PELLUX_COMMANDS_WITHOUT_METHOD(X) X(get_session_log_text)
// clang-format on
