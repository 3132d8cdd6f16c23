#pragma once
// Instances: `instances/<id>/instance.json` and the game folder `instances/<id>/minecraft`.
// Ids that reach a path must be one plain folder name; any other id is "Instance introuvable.".
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/instance.hpp"
#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::storage {

inline constexpr std::string_view kInstanceFileName = "instance.json";
inline constexpr std::string_view kGameFolderName = "minecraft";
inline constexpr std::string_view kInstanceNotFoundText = "Instance introuvable.";

// Not empty, not "." or "..", no "/", "\" or NUL.
bool is_valid_instance_id(std::string_view id);

// True when `text` starts as a PNG, JPEG or WEBP data URL (exact case): the pictures an
// instance's banner and icon accept.
bool is_image_data_url(std::string_view text);

// Newest `updatedAt` first (byte order, stable). Unreadable instances are left out.
Result<std::vector<records::MinecraftInstance>> list_instances_body();
Result<records::MinecraftInstance> get_instance(std::string_view id);

// `instances/<id>` and `instances/<id>/minecraft`; resolve only, nothing is created or checked
// beyond the id rule.
Result<std::filesystem::path> instance_dir(std::string_view id);
Result<std::filesystem::path> instance_game_dir(std::string_view id);

inline constexpr std::string_view kInstanceSyncingText =
    "Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.";

// Taken by the launcher's writers of an instance's own files (options, packs, content, the
// instance's removal) for the length of their write: the lock a server-profile sync holds on the
// instance folder for its whole run, across processes, taken shared, so that writers never keep
// each other out and a sync starting meanwhile waits for them. While a sync holds it the writer is refused
// at once with kInstanceSyncingText (Locked) rather than waiting minutes behind it, and writes
// nothing; its restore would undo the change.
Result<util::UniqueFd> hold_instance_files(std::string_view id);

// Writes the record as `instances/<id>/instance.json`; does not touch `updatedAt`.
Status save_instance(const records::MinecraftInstance& instance);
// Find, change and save one instance under its lock; `change` failing writes nothing.
// Every read-change-write of an instance (play time, profile sync, ...) goes through this.
Result<records::MinecraftInstance> update_instance(
    std::string_view id, const std::function<Status(records::MinecraftInstance&)>& change);

Result<records::MinecraftInstance> create_instance_body(const records::CreateInstanceInput& input);
// true, also when the folder does not exist. Removes only inside `instances/<id>`.
Result<bool> delete_instance_body(std::string_view id);
Result<records::MinecraftInstance> update_personal_profile_store(
    const records::PersonalProfileInput& input);
Result<records::MinecraftInstance> update_instance_preferences_store(
    const records::InstancePreferencesInput& input);

}  // namespace pellux::storage
