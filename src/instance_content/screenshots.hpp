#pragma once
// The screenshot gallery of an instance: `screenshots` in its game folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/results.hpp"
#include "records/written.hpp"
#include "util/fs/read.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::string_view kInvalidScreenshotNameText = "Nom de screenshot invalide.";

// The most one listing holds in data URLs: the page gets every image whole, so the answer and the
// core's copies of it grow with the folder.
inline constexpr std::uint64_t kScreenshotListBudget = 256 * util::kMiB;
// What the command channel wraps around an answer ({"ok":...}), reserved with it.
inline constexpr std::uint64_t kAnswerEnvelopeRoom = 16;

// PNG, JPEG and WEBP files as data URLs, newest first. Creates `screenshots` when missing. A file
// past util::kScreenshotCeiling is left out; so are the older files once the data URLs would pass
// kScreenshotListBudget (a newer one that does not fit is left out, older ones that fit still come).
// A file deleted or replaced by another kind of entry while the list is made is left out.
Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id);
// The same list as the page's answer, written in place: each file is encoded straight into the
// one answer text (reserved whole, with kAnswerEnvelopeRoom to spare), so the list costs its
// answer and little more.
Result<records::Written<std::vector<records::ScreenshotEntry>>> write_instance_screenshots(std::string_view id);

// Removes one file of `screenshots` the list shows; `name` must be a single plain name, as the list
// showed it (see entry_shown_as). Anything the list leaves out is answered as a missing file.
Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name);

namespace testing {
// Test seam: another budget for the listing's data URLs; reset restores kScreenshotListBudget.
void set_screenshot_list_budget(std::uint64_t bytes);
void reset_screenshot_list_budget();
}  // namespace testing

}  // namespace pellux::instance_content
