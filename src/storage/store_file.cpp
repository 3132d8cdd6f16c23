/*
 * Holds helpers shared by the storage code for the files in the data folder: resolving a name to a
 * path, testing whether a path exists, replacing a file whole under its lock, and saving a
 * best-effort copy of a damaged file.
 */
#include "storage/store_file.hpp"

#include <sys/stat.h>

#include "storage/data_folder.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"

namespace pellux::storage::detail {

Result<std::filesystem::path> data_file(std::string_view name) {
  auto dir = data_dir();
  if (!dir) return dir;
  return *dir / std::string(name);
}

bool exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status write_store_file(const std::filesystem::path& path, std::string_view text) {
  // The lock object lives until the function returns, so the atomic write runs entirely while the
  // lock is held.
  util::FileLock lock(path);
  return util::write_file_atomic(path, text, util::FileMode::Private);
}

void keep_corrupt_copy(const std::filesystem::path& path) {
  auto bytes = util::read_file_bytes(path);
  if (!bytes) return;
  std::filesystem::path copy = path;
  copy += ".corrupt";
  (void)util::write_file_atomic(copy, *bytes, util::FileMode::Private);
}

}  // namespace pellux::storage::detail
