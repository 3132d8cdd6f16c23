#pragma once
// `settings.json`: read on every call, never cached, never replaced by defaults once it exists.
#include <filesystem>

#include "records/settings.hpp"
#include "util/result.hpp"

namespace pellux::storage {

Result<std::filesystem::path> settings_path();

// Creates the layout first, so a missing file is written with the defaults and read back.
// A damaged file fails with the reader's text and is left untouched.
Result<records::LauncherSettings> load_settings();

// Stores the record as given (no checks) and answers it unchanged.
Result<records::LauncherSettings> save_settings_body(const records::LauncherSettings& settings);

}  // namespace pellux::storage
