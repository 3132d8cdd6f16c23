#pragma once
// The screenshot gallery of an instance: `screenshots` in its game folder.
#include <string>
#include <string_view>
#include <vector>

#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::string_view kInvalidScreenshotNameText = "Nom de screenshot invalide.";

// PNG, JPEG and WEBP files as data URLs, newest first. Creates `screenshots` when missing.
Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id);

// Removes one file of `screenshots`; `name` must be a single plain name.
Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name);

}  // namespace pellux::instance_content
