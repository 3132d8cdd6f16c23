#pragma once
// Saving a skin picture that the page holds as Base64 (or a data URL) to a file the player chooses.
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_dialog.hpp"
#include "util/result.hpp"

namespace pellux::storage {

// `filename` as given when it ends with ".png" (any ASCII case), else with ".png" added.
std::string proposed_png_name(std::string_view filename);
platform::FileDialogRequest skin_export_dialog(std::string_view filename);

// The path written, or nothing when the player cancelled. Bad Base64 is reported after the
// dialog, and then nothing is written.
Result<std::optional<std::string>> export_skin_png(std::string_view filename, std::string_view data_base64);

}  // namespace pellux::storage
