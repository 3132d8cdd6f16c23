#pragma once
// The store writes that the kill test interrupts, one family per store, shared by the writer
// program (which repeats them until it is killed) and the test (which runs them once to learn the
// two contents each file may hold). Round r writes the family's content r % 2 with the real store
// functions; each round is one store operation.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "instance_content/options_file.hpp"
#include "instance_content/resource_packs.hpp"
#include "jobs/job.hpp"
#include "minecraft/events.hpp"
#include "minecraft/vanilla_install.hpp"
#include "records/account.hpp"
#include "records/instance.hpp"
#include "records/settings.hpp"
#include "server_profiles/personal_files.hpp"
#include "storage/access_keys.hpp"
#include "storage/account_store.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"
#include "support/pack_acts.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/tree.hpp"

namespace pellux::testing::kill {

// The two bases of the Mojang metadata host the install family alternates between; each serves
// the same version with another client jar.
inline constexpr const char* kMetaUrlA = "PELLUX_KILL_META_A";
inline constexpr const char* kMetaUrlB = "PELLUX_KILL_META_B";
inline constexpr std::string_view kInstallVersion = "1.20.1";

inline constexpr std::string_view kUpdatedInstance = "kill-update";
inline constexpr std::string_view kPacksInstance = "kill-packs";
inline constexpr std::string_view kCopySourceA = "kill-source-a";
inline constexpr std::string_view kCopySourceB = "kill-source-b";
inline constexpr std::string_view kCopyTarget = "kill-target";
inline constexpr std::string_view kPersonalInstance = "kill-personal";
inline constexpr std::string_view kPersonalProfile = "kill-serveur";  // the profile that instance is bound to
inline constexpr std::string_view kKeptAccount = "kill-kept-account";
inline constexpr std::string_view kRemovedAccount = "kill-removed-account";

inline Status check(const Status& st) { return st; }
template <typename T>
Status check(const Result<T>& r) {
  if (!r) return fail(r.kind(), r.error());
  return {};
}

inline std::filesystem::path game_of(std::string_view id) { return storage::instance_game_dir(id).value(); }

inline records::AccountMeta account_meta(std::string_view id, std::string_view name) {
  records::AccountMeta meta;
  meta.id = meta.uuid = std::string(id);
  meta.username = std::string(name);
  meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
  meta.minecraftExpiresAt = 1714600000000;
  return meta;
}

// Sign-in's order: the tokens, then the index line, under the index's lock.
inline Status add_account(std::string_view id) {
  return check(storage::update_account_index([&](records::AccountIndex& index) -> Status {
    std::erase_if(index.accounts, [&](const records::AccountMeta& a) { return a.id == id; });
    index.accounts.push_back(account_meta(id, "Removed"));
    return storage::save_account_tokens(id, {"M.refresh-" + std::string(id), "eyJ.access-" + std::string(id)});
  }));
}

// The player's files as a sync treats them: set by the player, kept aside, overwritten or removed
// by the pack (its acts noted in the backup first), put back.
inline Status personal_round(int content) {
  const std::filesystem::path game = game_of(kPersonalInstance);
  PELLUX_CHECK(util::replace_player_file(game / "options.txt", content ? "fov:0.5\nlang:fr_fr\n" : "fov:1.0\n"));
  PELLUX_CHECK(util::replace_player_file(game / "resourcepacks" / "own.zip", content ? "own pack B" : "own pack A"));
  PELLUX_TRY(auto backup, server_profiles::backup_personal_files(game, {}));
  server_profiles::PackActsLog log{backup, game};
  PELLUX_CHECK(pack_writes(log, "options.txt", "fov:0.8\n"));
  PELLUX_CHECK(pack_removes(log, "resourcepacks/own.zip"));
  return server_profiles::restore_personal_files(game, backup);
}

// The same with someone else (the player, another launcher) replacing a pack while the backup
// stands: the restore leaves theirs and keeps the backup's copy aside. The pack each round finds
// is the one the round before left, so the file holds one of the two contents at every moment.
inline Status personal_changed_round(int content) {
  const std::filesystem::path game = game_of(kPersonalInstance);
  PELLUX_CHECK(util::replace_player_file(game / "options.txt", content ? "fov:0.5\nlang:fr_fr\n" : "fov:1.0\n"));
  PELLUX_TRY(auto backup, server_profiles::backup_personal_files(game, {}));
  server_profiles::PackActsLog log{backup, game};
  PELLUX_CHECK(pack_writes(log, "options.txt", "fov:0.8\n"));
  PELLUX_CHECK(util::replace_player_file(game / "resourcepacks" / "own.zip", content ? "own pack B" : "own pack A"));
  return server_profiles::restore_personal_files(game, backup);
}

// The same with the player writing once the backup stands and before the pack acts on those
// paths (options the pack replaces, a pack in a folder the pack removes): their writes go aside
// first, the restore brings back the files from before, and the player writes again. Each round
// ends with that round's contents.
inline Status personal_before_act_round(int content) {
  const std::filesystem::path game = game_of(kPersonalInstance);
  const std::string_view options = content ? "fov:0.5\nlang:fr_fr\n" : "fov:1.0\n";
  const std::string_view own = content ? "own pack B" : "own pack A";
  PELLUX_TRY(auto backup, server_profiles::backup_personal_files(game, {}));
  server_profiles::PackActsLog log{backup, game};
  PELLUX_CHECK(util::replace_player_file(game / "options.txt", options));
  PELLUX_CHECK(util::replace_player_file(game / "resourcepacks" / "sub" / "own.zip", own));
  PELLUX_CHECK(pack_writes(log, "options.txt", "fov:0.8\n"));
  PELLUX_CHECK(pack_removes(log, "resourcepacks/sub"));
  PELLUX_CHECK(server_profiles::restore_personal_files(game, backup));
  PELLUX_CHECK(util::replace_player_file(game / "options.txt", options));
  PELLUX_CHECK(util::create_folders(game / "resourcepacks" / "sub", util::kGameFolderMode));
  return util::replace_player_file(game / "resourcepacks" / "sub" / "own.zip", own);
}

// The pack removing the player's unzipped shader pack while the player saves into it: the folder
// goes out of the game folder whole and is judged there, the player's saves kept aside, what was
// there before put back by the restore; then the player saves again, so each round ends with
// that round's contents.
inline Status personal_removal_round(int content) {
  const std::filesystem::path extracted = game_of(kPersonalInstance) / "shaderpacks" / "extracted";
  const std::string_view shader = content ? "shader B" : "shader A";
  const std::string_view saved = content ? "save B" : "save A";
  PELLUX_TRY(auto backup, server_profiles::backup_personal_files(game_of(kPersonalInstance), {}));
  server_profiles::PackActsLog log{backup, game_of(kPersonalInstance)};
  PELLUX_CHECK(util::replace_player_file(extracted / "final.fsh", shader));
  PELLUX_CHECK(util::replace_player_file(extracted / "saves" / "save.txt", saved));
  PELLUX_CHECK(pack_removes(log, "shaderpacks/extracted"));
  PELLUX_CHECK(server_profiles::restore_personal_files(game_of(kPersonalInstance), backup));
  PELLUX_CHECK(util::create_folders(extracted / "saves", util::kGameFolderMode));
  PELLUX_CHECK(util::replace_player_file(extracted / "final.fsh", shader));
  return util::replace_player_file(extracted / "saves" / "save.txt", saved);
}

inline Status prepare_personal() {
  records::MinecraftInstance instance;
  instance.id = std::string(kPersonalInstance);
  instance.name = "Serveur";
  instance.minecraftVersion = "1.20.1";
  instance.sourceProfileId = std::string(kPersonalProfile);
  PELLUX_CHECK(storage::save_instance(instance));
  return util::create_folders(game_of(kPersonalInstance) / "resourcepacks", util::kGameFolderMode);
}

inline Status prepare_personal_removal() {
  PELLUX_CHECK(prepare_personal());
  const auto extracted = game_of(kPersonalInstance) / "shaderpacks" / "extracted";
  PELLUX_CHECK(util::create_folders(extracted / "saves", util::kGameFolderMode));
  PELLUX_CHECK(util::replace_player_file(extracted / "other.fsh", "other"));
  return personal_removal_round(0);
}

struct Family {
  std::string name;
  std::function<Status()> prepare;           // the state before the first round (test only)
  std::function<Status(int content)> write;  // one round
};

inline const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"settings", [] { return Status{}; },
       [](int content) {
         records::LauncherSettings settings;
         settings.width = content ? 1920 : 1280;
         settings.javaPath = content ? "/opt/java/bin/java" : "";
         settings.sessionLogsWindow = content == 1;
         return check(storage::save_settings_body(settings));
       }},
      {"accounts",
       [] {
         records::AccountIndex index;
         index.accounts = {account_meta("kill-a", "Steve"), account_meta("kill-b", "Alex")};
         return storage::save_account_index(index);
       },
       [](int content) {
         return check(storage::update_account_index([&](records::AccountIndex& index) -> Status {
           index.activeId = content ? "kill-b" : "kill-a";
           index.accounts[1].username = content ? "Alex_2" : "Alex";
           return {};
         }));
       }},
      {"account-removal",
       []() -> Status {
         records::AccountIndex index;
         index.activeId = std::string(kKeptAccount);
         index.accounts = {account_meta(kKeptAccount, "Kept")};
         PELLUX_CHECK(storage::save_account_index(index));
         return storage::save_account_tokens(kKeptAccount, {"M.refresh-kept", "eyJ.access-kept"});
       },
       [](int content) {
         if (content) return check(storage::remove_account_body(std::string(kRemovedAccount)));
         return add_account(kRemovedAccount);
       }},
      {"instance-create-delete", [] { return Status{}; },
       [](int) -> Status {
         PELLUX_TRY(auto listed, storage::list_instances_body());
         if (listed.empty()) {
           records::CreateInstanceInput input;
           input.name = "Tuée";
           input.minecraftVersion = "1.20.1";
           return check(storage::create_instance_body(input));
         }
         return check(storage::delete_instance_body(listed.front().id));
       }},
      {"instance-update",
       [] {
         records::MinecraftInstance instance;
         instance.id = std::string(kUpdatedInstance);
         instance.name = "Mise à jour";
         instance.minecraftVersion = "1.20.1";
         instance.createdAt = instance.updatedAt = "2024-01-01T00:00:00+00:00";
         return storage::save_instance(instance);
       },
       [](int content) {
         records::InstancePreferencesInput input;
         input.id = std::string(kUpdatedInstance);
         input.memoryMinMb = content ? 4096 : 1024;
         input.memoryMaxMb = content ? 8192 : 2048;
         input.autoConnect = content == 1;
         return check(storage::update_instance_preferences_store(input));
       }},
      {"access-keys", [] { return Status{}; },
       [](int content) {
         return storage::save_server_access_keys(content ? std::vector<std::string>{"beta", "gamma"}
                                                         : std::vector<std::string>{"alpha"});
       }},
      {"resource-packs",
       []() -> Status {
         records::MinecraftInstance instance;
         instance.id = std::string(kPacksInstance);
         instance.name = "Packs";
         instance.minecraftVersion = "1.20.1";
         PELLUX_CHECK(storage::save_instance(instance));
         const auto game = game_of(kPacksInstance);
         PELLUX_CHECK(util::create_folders(game / "resourcepacks", util::kGameFolderMode));
         for (const char* pack : {"a.zip", "b.zip"}) {
           PELLUX_CHECK(util::replace_player_file(game / "resourcepacks" / pack, pack));
         }
         return util::replace_player_file(game / "options.txt", "version:3465\nfov:0.5\nresourcePacks:[]\n");
       },
       [](int content) {
         return check(instance_content::set_instance_resourcepacks(
             kPacksInstance, content ? std::vector<std::string>{"b.zip", "a.zip"} : std::vector<std::string>{"a.zip"}));
       }},
      {"options-copy",
       []() -> Status {
         const std::pair<std::string_view, std::string_view> made[] = {
             {kCopySourceA, "version:3465\nfov:0.25\nkey_key.jump:key.keyboard.space\n"},
             {kCopySourceB, "version:3465\nfov:0.75\nkey_key.jump:key.keyboard.j\n"},
             {kCopyTarget, "version:3465\nfov:0.5\nkey_key.jump:key.keyboard.k\n"}};
         for (const auto& [id, options] : made) {
           records::MinecraftInstance instance;
           instance.id = std::string(id);
           instance.name = std::string(id);
           instance.minecraftVersion = "1.20.1";
           PELLUX_CHECK(storage::save_instance(instance));
           PELLUX_CHECK(util::create_folders(game_of(id), util::kGameFolderMode));
           PELLUX_CHECK(util::replace_player_file(game_of(id) / "options.txt", options));
         }
         return Status{};
       },
       [](int content) {
         return check(instance_content::copy_instance_options(content ? kCopySourceB : kCopySourceA, kCopyTarget));
       }},
      {"personal-files", prepare_personal, personal_round},
      // The same where no link can be made (another file system): the files go through copies.
      {"personal-files-copied", prepare_personal,
       [](int content) {
         server_profiles::testing::set_links_refused(true);
         return personal_round(content);
       }},
      {"personal-files-changed", prepare_personal, personal_changed_round},
      {"personal-files-before-act",
       []() -> Status {
         PELLUX_CHECK(prepare_personal());
         PELLUX_CHECK(util::create_folders(game_of(kPersonalInstance) / "resourcepacks" / "sub", util::kGameFolderMode));
         return personal_before_act_round(0);
       },
       personal_before_act_round},
      {"personal-files-removal", prepare_personal_removal, personal_removal_round},
      // The same where the folder cannot leave its file system whole (a mount above it): judged
      // under a name of ours in its own parent, what stays moved aside from there.
      {"personal-files-removal-staged", prepare_personal_removal,
       [](int content) {
         server_profiles::testing::set_removal_moves_refused(1);
         return personal_removal_round(content);
       }},
      // And where it cannot move at all (a mount point itself): judged where it stands.
      {"personal-files-removal-in-place", prepare_personal_removal,
       [](int content) {
         server_profiles::testing::set_removal_moves_refused(2);
         return personal_removal_round(content);
       }},
      {"install", [] { return Status{}; },
       [](int content) -> Status {
         const char* base = std::getenv(content ? kMetaUrlB : kMetaUrlA);
         if (base == nullptr) return fail("no Mojang fixture");
         ::setenv("PELLUX_MOJANG_META_URL", base, 1);
         return check(minecraft::install_vanilla_files(jobs::Job({}, minecraft::kProgressEvent), kInstallVersion));
       }},
  };
  return all;
}

inline const Family* find_family(std::string_view name) {
  for (const auto& family : families()) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

}  // namespace pellux::testing::kill
