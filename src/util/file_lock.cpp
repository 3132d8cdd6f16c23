/*
 * Two kinds of lock are offered. FileLock is a recursive mutex found through a registry keyed by
 * the normalised path; it is locked in the constructor and unlocked in the destructor. The folder
 * functions take flock(2) on the folder's own descriptor for work shared with other processes,
 * either by polling until the lock is free or by a single non-blocking try. Both folder functions
 * open the descriptor the same way and go through try_flock, which gives true when the lock is
 * taken and false while another holder keeps it.
 */
#include "util/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "util/io_error.hpp"

namespace pellux::util {
namespace {

// Guards only lookups and insertions in the map; each per-path mutex is locked outside it.
std::mutex registry_mutex;
// One mutex per path for the life of the process; the set of store files is small.
std::map<std::string, std::shared_ptr<std::recursive_mutex>>& registry() {
  static std::map<std::string, std::shared_ptr<std::recursive_mutex>> map;
  return map;
}

// A relative path and its absolute form get one key, lexically, so "a/../b" and "b" share a mutex;
// when absolute() fails, the path as given is normalised instead.
std::string key_of(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().string();
}

constexpr auto kLockRetry = std::chrono::milliseconds(20);

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    // Entries are never erased, so every FileLock on one key gets the same mutex for the life of
    // the process.
    auto& slot = registry()[key_of(path)];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    mutex_ = slot;
  }
  // Locked after the registry guard is released, so waiting on one path never blocks lookups for
  // another.
  mutex_->lock();
}

FileLock::~FileLock() { mutex_->unlock(); }

namespace {

Result<UniqueFd> open_folder_for_lock(const std::filesystem::path& dir) {
  UniqueFd fd = open_fd(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return io_error(errno);
  return fd;
}

// True once the lock is held, false while another holder keeps it.
Result<bool> try_flock(const UniqueFd& fd, int operation = LOCK_EX) {
  for (;;) {
    if (::flock(fd.get(), operation | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return io_error(errno);
  }
}

}  // namespace

Result<UniqueFd> lock_folder_across_processes(const std::filesystem::path& dir, const std::function<Status()>& still_wanted,
                                              const std::function<void()>& waiting) {
  PELLUX_TRY(UniqueFd fd, open_folder_for_lock(dir));
  // Polled rather than blocking, so a stop can end the wait.
  for (bool told = false;; told = true) {
    PELLUX_TRY(bool held, try_flock(fd));
    if (held) return fd;
    // told is false only on the first pass, so waiting runs once, after the first failed try.
    if (!told && waiting) waiting();
    // Asked only after a try fails, so a lock that is free at the first try is taken whatever
    // still_wanted would answer.
    if (still_wanted) PELLUX_CHECK(still_wanted());
    std::this_thread::sleep_for(kLockRetry);
  }
}

Result<std::optional<UniqueFd>> try_lock_folder_across_processes(const std::filesystem::path& dir, LockShare share) {
  PELLUX_TRY(UniqueFd fd, open_folder_for_lock(dir));
  PELLUX_TRY(bool held, try_flock(fd, share == LockShare::Shared ? LOCK_SH : LOCK_EX));
  if (!held) return std::optional<UniqueFd>{};
  return std::optional<UniqueFd>{std::move(fd)};
}

}  // namespace pellux::util
