#pragma once
// The game's options.txt of an instance: export to and import from a file the player chooses,
// and copy of the settings (key bindings converted) from one instance to another. Import and
// copy keep the replaced file as options.txt.pellux-backup next to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog.hpp"
#include "util/result.hpp"

namespace pellux::storage {

inline constexpr std::string_view kOptionsBackupName = "options.txt.pellux-backup";

// The dialogs these commands show.
platform::FileDialogRequest options_export_dialog();
platform::FileDialogRequest options_import_dialog();

// The path written, or nothing when the player cancelled.
Result<std::optional<std::string>> export_instance_options(std::string_view id);
// The path imported as the dialog gave it, or nothing when the player cancelled.
Result<std::optional<std::string>> import_instance_options(std::string_view id);
// The number of target lines that received a value from the source.
Result<std::uint32_t> copy_instance_options(std::string_view source_id, std::string_view target_id);

}  // namespace pellux::storage
