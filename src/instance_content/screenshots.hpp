#pragma once
// The screenshot gallery of an instance: `screenshots` in its game folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/results.hpp"
#include "util/fs/read.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::string_view kInvalidScreenshotNameText = "Nom de screenshot invalide.";

// The most one listing holds in data URLs: the page gets every image whole, so the answer and the
// core's copies of it grow with the folder.
inline constexpr std::uint64_t kScreenshotListBudget = 256 * util::kMiB;

// PNG, JPEG and WEBP files as data URLs, newest first. Creates `screenshots` when missing. A file
// past util::kScreenshotCeiling is left out; so are the older files once the data URLs would pass
// kScreenshotListBudget (a newer one that does not fit is left out, older ones that fit still come).
Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id);

// Removes one file of `screenshots`; `name` must be a single plain name.
Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name);

namespace testing {
// Test seam: another budget for the listing's data URLs; reset restores kScreenshotListBudget.
void set_screenshot_list_budget(std::uint64_t bytes);
void reset_screenshot_list_budget();
}  // namespace testing

}  // namespace pellux::instance_content
