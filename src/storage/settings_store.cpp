/*
 * Resolves, reads and writes `settings.json` in the data folder. Loading first ensures the full
 * data layout, then decodes the file's UTF-8 text. Saving writes the pretty-printed record through
 * the shared locked whole-file writer.
 */
#include "storage/settings_store.hpp"

#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "storage/store_file.hpp"
#include "util/fs/read.hpp"

namespace pellux::storage {

Result<std::filesystem::path> settings_path() { return detail::data_file("settings.json"); }

Result<records::LauncherSettings> load_settings() {
  if (auto st = ensure_data_layout(); !st) return std::move(st).take_error();
  auto path = settings_path();
  if (!path) return std::move(path).take_error();
  auto text = util::read_file_utf8(*path);
  if (!text) return std::move(text).take_error();
  return records::from_text<records::LauncherSettings>(*text);
}

Result<records::LauncherSettings> save_settings_body(const records::LauncherSettings& settings) {
  // Saving ensures only the data folder, not the full layout that loading builds.
  if (auto dir = ensure_data_dir(); !dir) return std::move(dir).take_error();
  auto path = settings_path();
  if (!path) return std::move(path).take_error();
  // If the write fails, its error is returned and the caller does not get the record back.
  if (auto st = detail::write_store_file(*path, records::to_pretty(settings)); !st) return std::move(st).take_error();
  return settings;
}

}  // namespace pellux::storage
