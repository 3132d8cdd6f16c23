#pragma once
// The update check: the maker's descriptor for this platform, compared with the running version.
#include <optional>
#include <string>
#include <string_view>

#include "records/update.hpp"
#include "util/result.hpp"

namespace pellux::updater {

// Shown when the descriptor's notes are blank.
inline constexpr std::string_view kDefaultNotes = "Une nouvelle version de Pellux Launcher est disponible.";

// The descriptor's address: `PELLUX_SERVICES_URL` + the platform's path.
std::string update_descriptor_url();

// Decodes a descriptor body; any failure gives net's fixed decoding text.
Result<records::LatestFile> parse_latest_file(std::string_view body);

// The offer made from a descriptor: its texts unchanged, blank notes replaced.
records::LauncherUpdateInfo offer_from(records::LatestFile latest);

// Fetches the descriptor; the offer when its version is newer than `current_version`, else nothing.
Result<std::optional<records::LauncherUpdateInfo>> check_launcher_update(std::string_view current_version);

}  // namespace pellux::updater
