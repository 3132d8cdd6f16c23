#pragma once
// Unpacking a library's natives jar into the native-library folder of one launch.
#include <filesystem>

#include "util/result.hpp"

namespace pellux::minecraft {

// Writes every entry of the jar below `natives_dir`, keeping sub-folders, except folder entries
// and those under "META-INF/". Entry names go through the relative-path guard first ("Chemin
// absolu interdit: {}" / "Chemin dangereux interdit: {}"). Failures: "Native absent {jar}: {os
// error}" when the jar cannot be opened, else the ZIP reader's or the system's text; files
// written before a failure stay.
Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir);

}  // namespace pellux::minecraft
