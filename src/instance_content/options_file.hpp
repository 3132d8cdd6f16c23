#pragma once
// The game's options.txt of an instance: export to and import from a file the player chose,
// and copy of the settings (key bindings converted) from one instance to another. Import and
// copy keep the replaced file as options.txt.pellux-backup next to it; both are refused while the
// instance's profile syncs.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::string_view kOptionsBackupName = "options.txt.pellux-backup";

// Fails when the instance has no options.txt to export: asked before the player chooses a target.
Status check_options_export(std::string_view id);
// Copies the instance's options.txt to `target` (checked as above first).
Status export_instance_options(std::string_view id, const std::filesystem::path& target);
// Fails while the instance's profile syncs, when an import would be refused: asked before the
// player chooses a file.
Status check_options_import(std::string_view id);
// Replaces the instance's options.txt with `source`, which must be a file named options.txt.
Status import_instance_options(std::string_view id, const std::filesystem::path& source);
// The number of target lines that received a value from the source.
Result<std::uint32_t> copy_instance_options(std::string_view source_id, std::string_view target_id);

}  // namespace pellux::instance_content
