#pragma once
// Load-change-save sequences on one file are serialised inside the process by a lock per path.
// The lock is recursive, so a locked sequence may call a function that takes the same lock.
// Work that other processes may run too (a second launcher, pellux-invoke) holds a lock file
// instead, which every process respects.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::util {

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  std::shared_ptr<std::recursive_mutex> mutex_;
};

// Takes flock(2) on the regular file at `path` (made when missing, never through a link) and
// answers its descriptor: the lock holds until that is closed, or the process ends. While another
// holder keeps it, `still_wanted` is asked between tries; its failure ends the wait with its error.
Result<UniqueFd> lock_across_processes(const std::filesystem::path& path, const std::function<Status()>& still_wanted);

}  // namespace pellux::util
