#pragma once
// Load-change-save sequences on one file are serialised inside the process by a lock per path.
// The lock is recursive, so a locked sequence may call a function that takes the same lock.
#include <filesystem>
#include <memory>
#include <mutex>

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

}  // namespace pellux::util
