#include "instance_content/screenshots.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "instance_content/content_listing.hpp"
#include "storage/instance_store.hpp"
#include "util/base64.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::instance_game_dir;
namespace {

std::optional<std::string_view> screenshot_mime(const std::filesystem::path& name) {
  auto ext = name_extension(name);
  if (!ext) return std::nullopt;
  std::string lower = util::ascii_lower(*ext);
  if (lower == "png") return "image/png";
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "webp") return "image/webp";
  return std::nullopt;
}

std::atomic<std::uint64_t> list_budget{kScreenshotListBudget};

// The length of "data:{mime};base64,{bytes in Base64}".
std::uint64_t data_url_size(std::string_view mime, std::uint64_t bytes) {
  return std::string_view("data:;base64,").size() + mime.size() + (bytes + 2) / 3 * 4;
}

struct Candidate {
  const ListedEntry* entry;
  std::string_view mime;
  std::uint64_t size;
  std::optional<std::string> modified;  // as the folder showed it, to pick the newest
};

bool newer(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a.has_value() && !b.has_value();
  return *a > *b;
}

}  // namespace

namespace testing {
void set_screenshot_list_budget(std::uint64_t bytes) { list_budget.store(bytes); }
void reset_screenshot_list_budget() { list_budget.store(kScreenshotListBudget); }
}  // namespace testing

Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path folder = *game / "screenshots";
  PELLUX_CHECK(util::create_folders(folder, util::kGameFolderMode));
  auto listed = list_folder(folder);
  if (!listed) return std::move(listed).take_error();

  // Sizes and times first, so the newest are read while the budget lasts and an oversized file
  // is never read.
  std::vector<Candidate> candidates;
  for (const ListedEntry& entry : *listed) {
    if (entry.kind != EntryKind::File) continue;
    auto mime = screenshot_mime(entry.path.filename());
    if (!mime) continue;
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) != 0) return util::io_error(errno);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > util::kScreenshotCeiling) continue;  // left out, never hiding the others
    candidates.push_back({&entry, *mime, size, util::rfc3339_utc(info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec))});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return newer(a.modified, b.modified); });

  const std::uint64_t budget = list_budget.load();
  std::uint64_t used = 0;
  std::vector<records::ScreenshotEntry> shots;
  for (const Candidate& candidate : candidates) {
    if (used + data_url_size(candidate.mime, candidate.size) > budget) continue;
    struct stat info {};
    auto bytes = util::read_regular_file(candidate.entry->path, util::kScreenshotCeiling, &info);
    if (!bytes && bytes.kind() == ErrorKind::Invalid) continue;  // grew past the ceiling meanwhile
    if (!bytes) return std::move(bytes).take_error();
    const std::uint64_t size = data_url_size(candidate.mime, bytes->size());
    if (used + size > budget) continue;  // grew meanwhile
    used += size;
    records::ScreenshotEntry shot;
    shot.name = candidate.entry->name;
    shot.dataUrl = util::data_url(candidate.mime, *bytes);
    // Seconds and nanoseconds as the file keeps them: any date the file system stores is
    // listed, one whose year has no four-digit form without a time.
    const struct timespec written = info.st_mtim;
    shot.modifiedAt = util::rfc3339_utc(written.tv_sec, static_cast<std::uint32_t>(written.tv_nsec));
    shots.push_back(std::move(shot));
  }
  // Newest first; the listing's order among equal times.
  std::stable_sort(shots.begin(), shots.end(), [](const records::ScreenshotEntry& a, const records::ScreenshotEntry& b) {
    return newer(a.modifiedAt, b.modifiedAt);
  });
  return shots;
}

Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name) {
  auto relative = util::safe_relative_path(name);
  if (!relative) return std::move(relative).take_error();
  if (std::distance(relative->begin(), relative->end()) != 1) {
    return fail(ErrorKind::Invalid, std::string(kInvalidScreenshotNameText));
  }
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path file = *game / "screenshots" / *relative;
  if (::unlink(file.c_str()) != 0) return util::io_error(errno);
  return true;
}

}  // namespace pellux::instance_content
