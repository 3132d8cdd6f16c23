#include "instance_content/content_listing.hpp"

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
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return util::io_error(ec);
    const fs::directory_entry& entry = *it;
    fs::file_status st = entry.symlink_status(ec);
    if (ec) return util::io_error(ec);
    EntryKind kind = EntryKind::Other;
    if (fs::is_symlink(st)) {
      kind = EntryKind::Link;
    } else if (fs::is_regular_file(st)) {
      kind = EntryKind::File;
    } else if (fs::is_directory(st)) {
      kind = EntryKind::Folder;
    }
    entries.push_back({entry.path(), util::utf8_lossy(entry.path().filename().native()), kind});
  }
  if (ec) return util::io_error(ec);
  return entries;
}

std::optional<std::string> name_extension(const std::filesystem::path& name) {
  std::filesystem::path ext = name.filename().extension();
  const std::string& raw = ext.native();
  if (raw.empty()) return std::nullopt;
  std::string text = raw.substr(1);
  if (!util::is_valid_utf8(text)) return std::nullopt;
  return text;
}


}  // namespace pellux::instance_content
