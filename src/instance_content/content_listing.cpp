/*
 * Lists a folder's entries by their own status without following links, and converts their names
 * to UTF-8 text. It also resolves a name the page sends back to the one path that a listing showed
 * under that name. list_folder is the base: shown_entries filters it through a listing's own
 * predicate, entries_shown_as matches names against that filtered list, and entry_shown_as
 * combines the two and refuses an ambiguous or absent name. still_regular_file uses lstat to
 * recheck one listed file just before it is used.
 */
#include "instance_content/content_listing.hpp"

#include <cerrno>
#include <system_error>

#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

Result<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return util::io_error(ec);
  std::vector<ListedEntry> entries;
  // A failed step may leave the iterator at the end, which exits the loop before the check at its
  // top; the check after the loop covers that case.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return util::io_error(ec);
    const fs::directory_entry& entry = *it;
    // symlink_status reads the entry itself, so a link is classed Link even when it points to a
    // file or a folder.
    fs::file_status st = entry.symlink_status(ec);
    // Gone since the folder was read (the player's file manager, another window): not listed.
    if (ec == std::errc::no_such_file_or_directory) {
      // Cleared so that the vanished entry's error is not later taken for a listing failure.
      ec.clear();
      continue;
    }
    if (ec) return util::io_error(ec);
    EntryKind kind = EntryKind::Other;
    if (fs::is_symlink(st)) {
      kind = EntryKind::Link;
    } else if (fs::is_regular_file(st)) {
      kind = EntryKind::File;
    } else if (fs::is_directory(st)) {
      kind = EntryKind::Folder;
    }
    // The text name is converted lossily, so two entries with different bytes may share one text
    // name.
    entries.push_back({entry.path(), util::utf8_lossy(entry.path().filename().native()), kind});
  }
  if (ec) return util::io_error(ec);
  return entries;
}

Result<std::optional<struct stat>> still_regular_file(const ListedEntry& entry) {
  struct stat info {};
  // Like the listing, lstat does not follow links: a file replaced by a link now fails S_ISREG and
  // is skipped.
  if (::lstat(entry.path.c_str(), &info) != 0) {
    // A file deleted since the listing gives nothing rather than an error.
    if (errno == ENOENT) return std::optional<struct stat>{};
    return util::io_error(errno);
  }
  if (!S_ISREG(info.st_mode)) return std::optional<struct stat>{};
  return std::optional<struct stat>{info};
}

std::optional<std::string> name_extension(const std::filesystem::path& name) {
  std::filesystem::path ext = name.filename().extension();
  const std::string& raw = ext.native();
  if (raw.empty()) return std::nullopt;
  // The native extension keeps its leading dot, which is dropped here; "a.tar.gz" gives "gz",
  // since extension() takes only the last part.
  std::string text = raw.substr(1);
  if (!util::is_valid_utf8(text)) return std::nullopt;
  return text;
}

Result<std::vector<ListedEntry>> shown_entries(const std::filesystem::path& folder, const ShownByListing& shown) {
  PELLUX_TRY(auto listed, list_folder(folder));
  std::vector<ListedEntry> kept;
  for (ListedEntry& entry : listed) {
    // The predicate can fail, and its first failure aborts the whole list.
    PELLUX_TRY(bool is_shown, shown(entry));
    if (is_shown) kept.push_back(std::move(entry));
  }
  return kept;
}

std::vector<std::filesystem::path> entries_shown_as(const std::vector<ListedEntry>& shown,
                                                    const std::filesystem::path& name) {
  std::vector<std::filesystem::path> found;
  for (const ListedEntry& entry : shown) {
    // The comparison is against the lossy text name, not the path bytes, so a name containing
    // U+FFFD matches every entry that decoded to it.
    if (entry.name == name.native()) found.push_back(entry.path);
  }
  return found;
}

Result<std::filesystem::path> entry_shown_as(const std::filesystem::path& folder, const std::filesystem::path& name,
                                             const ShownByListing& shown_by) {
  PELLUX_TRY(auto listed, shown_entries(folder, shown_by));
  auto shown = entries_shown_as(listed, name);
  if (shown.size() > 1) {
    return fail(ErrorKind::Invalid, std::string(kAmbiguousNameText) + util::utf8_lossy(name.native()) + ".");
  }
  // None: answered as the system answers for a missing file, whatever stands under that name.
  if (shown.empty()) return util::io_error(ENOENT);
  // Exactly one entry remains here.
  return std::move(shown.front());
}

}  // namespace pellux::instance_content
