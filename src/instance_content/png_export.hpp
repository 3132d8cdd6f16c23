#pragma once
// Saving a skin picture that the page holds as Base64 (or a data URL) to a file the player chose.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace pellux::instance_content {

// Writes the decoded picture to `target`. Bad Base64 writes nothing.
Status export_skin_png(const std::filesystem::path& target, std::string_view data_base64);

}  // namespace pellux::instance_content
