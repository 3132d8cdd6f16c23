/*
 * Resolves the launcher's data folder and its instances subfolder under the platform's user data
 * folder. It creates them on demand as private folders, seeds a default settings file, and sweeps
 * the temporaries that interrupted atomic writes leave behind.
 */
#include "storage/data_folder.hpp"

#include "platform/data_dir.hpp"
#include "storage/settings_store.hpp"
#include "storage/store_file.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {

Result<std::filesystem::path> data_dir() {
  auto base = platform::user_data_dir();
  // A platform with no user data folder gives an Io error with the fixed text, never an empty
  // path.
  if (!base) return fail(ErrorKind::Io, std::string(kDataDirMissingText));
  return *base / std::string(kDataFolderName);
}

Result<std::filesystem::path> ensure_data_dir() {
  auto dir = data_dir();
  if (!dir) return dir;
  if (auto st = platform::create_private_dir(*dir); !st) return std::move(st).take_error();
  return dir;
}

Result<std::filesystem::path> instances_dir() {
  auto dir = data_dir();
  if (!dir) return dir;
  return *dir / std::string(kInstancesFolderName);
}

Status ensure_data_layout() {
  auto dir = ensure_data_dir();
  if (!dir) return std::move(dir).take_error();
  if (auto st = platform::create_private_dir(*dir / std::string(kInstancesFolderName)); !st) return st;

  auto path = settings_path();
  if (!path) return std::move(path).take_error();
  // Checked and written under the settings file's lock, so two concurrent start-ups cannot both
  // find it missing and both write the defaults.
  util::FileLock lock(*path);
  if (detail::exists(*path)) return {};
  auto saved = save_settings_body(records::default_launcher_settings());
  if (!saved) return std::move(saved).take_error();
  return {};
}

void sweep_store_temporaries() {
  auto dir = data_dir();
  if (!dir) return;
  const std::filesystem::path instances = *dir / std::string(kInstancesFolderName);
  util::sweep_stale_temporaries(*dir, util::is_atomic_temporary_name);
  util::sweep_stale_temporaries(instances, util::is_atomic_temporary_name);
  std::error_code ec;
  // Every step uses the error_code overloads, so a missing or unreadable instances folder ends the
  // loop quietly instead of throwing.
  for (std::filesystem::directory_iterator it(instances, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // Real folders only: a link in `instances` leads somewhere that is not ours to sweep.
    if (it->symlink_status(kind_ec).type() == std::filesystem::file_type::directory) {
      util::sweep_stale_temporaries(it->path(), util::is_atomic_temporary_name);
    }
  }
}

Result<std::string> read_text_or_empty(const std::filesystem::path& path) {
  if (!detail::exists(path)) return std::string();
  auto bytes = util::read_file_bytes(path, util::kOptionsFileCeiling);
  if (!bytes) return bytes;
  return util::utf8_lossy(*bytes);
}

}  // namespace pellux::storage
