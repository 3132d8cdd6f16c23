/*
 * Keeps the server access keys as a JSON list of strings in the data folder. Loading drops blank
 * entries, and saving trims each key; both then sort and dedup. The update pair wraps a load, a
 * caller's change and a save in the file's lock.
 */
#include "storage/access_keys.hpp"

#include <algorithm>

#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "storage/store_file.hpp"
#include "util/file_lock.hpp"
#include "util/fs/read.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {
namespace {

Result<std::filesystem::path> keys_path() { return detail::data_file(kAccessKeysFileName); }

// Sorting first puts equal keys side by side, which std::unique needs because it only drops
// adjacent repeats. Example: {"b","a","b"} sorts to {"a","b","b"} and ends as {"a","b"}.
void sort_unique(std::vector<std::string>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace

Result<std::vector<std::string>> load_server_access_keys() {
  auto path = keys_path();
  if (!path) return std::move(path).take_error();
  if (!detail::exists(*path)) return std::vector<std::string>{};
  auto text = util::read_file_utf8(*path);
  if (!text) return std::move(text).take_error();
  auto keys = records::from_text<std::vector<std::string>>(*text);
  // A parse failure keeps a copy of the bad file and answers an empty list, so a damaged file
  // never stops the caller.
  if (!keys) {
    detail::keep_corrupt_copy(*path);
    return std::vector<std::string>{};
  }
  // Kept as written (no trimming); only blank keys go.
  std::erase_if(*keys, [](const std::string& k) { return util::is_unicode_blank(k); });
  sort_unique(*keys);
  return keys;
}

Status save_server_access_keys(std::vector<std::string> keys) {
  std::vector<std::string> cleaned;
  cleaned.reserve(keys.size());
  for (auto& key : keys) {
    std::string_view trimmed = util::trim_unicode(key);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  sort_unique(cleaned);
  if (auto dir = ensure_data_dir(); !dir) return std::move(dir).take_error();
  auto path = keys_path();
  if (!path) return std::move(path).take_error();
  return detail::write_store_file(*path, records::to_pretty(cleaned));
}

Status update_server_access_keys(const std::function<void(std::vector<std::string>&)>& change) {
  // Always answers true, so both update forms share one locked load-change-save path.
  return update_server_access_keys_if([&](std::vector<std::string>& keys) {
    change(keys);
    return true;
  });
}

Status update_server_access_keys_if(const std::function<bool(std::vector<std::string>&)>& change) {
  auto path = keys_path();
  if (!path) return std::move(path).take_error();
  // Held from before the load until the save returns, so no other locked updater can write between
  // them.
  util::FileLock lock(*path);
  auto keys = load_server_access_keys();
  if (!keys) return std::move(keys).take_error();
  if (!change(*keys)) return {};
  return save_server_access_keys(std::move(*keys));
}

}  // namespace pellux::storage
