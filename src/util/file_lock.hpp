#pragma once
// Load-change-save sequences on one file are serialised inside the process by a lock per path.
// The lock is recursive, so a locked sequence may call a function that takes the same lock.
// Work that other processes may run too (a second launcher, pellux-invoke) holds a lock file
// instead, which every process respects.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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

// Takes flock(2) on the folder at `dir` itself and answers its descriptor: the lock holds until
// that is closed, or the process ends. It needs no file of its own, so nothing placed in the
// folder can keep a holder out. While another holder keeps it, `waiting` is called once, then
// `still_wanted` is asked between tries; its failure ends the wait with its error.
Result<UniqueFd> lock_folder_across_processes(const std::filesystem::path& dir, const std::function<Status()>& still_wanted,
                                              const std::function<void()>& waiting = {});

// Exclusive: the only holder. Shared: beside other shared holders, never beside an exclusive one.
enum class LockShare { Exclusive, Shared };

// The same lock without waiting: none while another holder keeps it (for a shared lock, while an
// exclusive holder does).
Result<std::optional<UniqueFd>> try_lock_folder_across_processes(const std::filesystem::path& dir,
                                                                 LockShare share = LockShare::Exclusive);

}  // namespace pellux::util
