/*
 * Lists an instance's screenshots as data URLs with their modification times, newest first, and
 * deletes one screenshot by name. Listing creates the `screenshots` folder under the game folder
 * before reading it. Only plain files with a png, jpg, jpeg or webp extension, in any case, are
 * read, each up to kScreenshotCeiling. Deletion accepts only a single-component name inside that
 * same folder.
 */
#include "storage/screenshots.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "storage/content_listing.hpp"
#include "storage/instance_store.hpp"
#include "util/base64.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {
namespace {

// The extension is lower-cased before it is matched, so "Shot.JPG" gives image/jpeg. Any other
// extension, or none, gives nothing, and the caller skips that entry.
std::optional<std::string_view> screenshot_mime(const std::filesystem::path& name) {
  auto ext = name_extension(name);
  if (!ext) return std::nullopt;
  std::string lower = util::ascii_lower(*ext);
  if (lower == "png") return "image/png";
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "webp") return "image/webp";
  return std::nullopt;
}

}  // namespace

Result<std::vector<records::ScreenshotEntry>> list_instance_screenshots(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path folder = *game / "screenshots";
  // The folder is created first so that a fresh instance with no screenshots folder yet does not
  // make the listing fail.
  PELLUX_CHECK(util::create_folders(folder, util::kGameFolderMode));
  auto listed = list_folder(folder);
  if (!listed) return std::move(listed).take_error();

  std::vector<records::ScreenshotEntry> shots;
  for (const ListedEntry& entry : *listed) {
    if (entry.kind != EntryKind::File) continue;
    auto mime = screenshot_mime(entry.path.filename());
    if (!mime) continue;
    struct stat info {};
    // Any one matching file that can't be read, or that is larger than kScreenshotCeiling, ends
    // the whole listing with its error.
    PELLUX_TRY(std::string bytes, util::read_regular_file(entry.path, util::kScreenshotCeiling, &info));
    records::ScreenshotEntry shot;
    shot.name = entry.name;
    shot.dataUrl = util::data_url(*mime, bytes);
    // Seconds and nanoseconds as the file keeps them: any date the file system stores is
    // listed, one whose year has no four-digit form without a time.
    const struct timespec written = info.st_mtim;
    shot.modifiedAt = util::rfc3339_utc(written.tv_sec, static_cast<std::uint32_t>(written.tv_nsec));
    shots.push_back(std::move(shot));
  }
  // Newest first; the listing's order among equal times.
  std::stable_sort(shots.begin(), shots.end(), [](const records::ScreenshotEntry& a, const records::ScreenshotEntry& b) {
    // Entries that have a time sort before entries without one. Two entries without a time compare
    // equal, so the stable sort keeps their listing order. Times are compared as text.
    if (!a.modifiedAt || !b.modifiedAt) return a.modifiedAt.has_value() && !b.modifiedAt.has_value();
    return *a.modifiedAt > *b.modifiedAt;
  });
  return shots;
}

Result<bool> delete_instance_screenshot(std::string_view id, std::string_view name) {
  auto relative = util::safe_relative_path(name);
  if (!relative) return std::move(relative).take_error();
  // safe_relative_path can accept nested paths. Only one component is allowed here, so "a/b.png"
  // is refused while "b.png" passes.
  if (std::distance(relative->begin(), relative->end()) != 1) {
    return fail(ErrorKind::Invalid, std::string(kInvalidScreenshotNameText));
  }
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path file = *game / "screenshots" / *relative;
  // A missing file comes back as an I/O error rather than as false.
  if (::unlink(file.c_str()) != 0) return util::io_error(errno);
  return true;
}

}  // namespace pellux::storage
