#pragma once
// Owning handles for the C resources the file code holds (descriptors, folder streams, ZIP
// archives) and a scope-exit helper, so that no early return leaks one. GLib handles live in
// platform/glib_handles.hpp.
#include <dirent.h>
#include <sys/types.h>

#include <memory>
#include <utility>

struct zip;       // libzip's zip_t
struct zip_file;  // libzip's zip_file_t

namespace pellux::util {

// A file descriptor closed when the handle goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it (to a call that takes ownership).
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);
  // Closes now and answers 0, or the errno of a failed close (a write may only fail there).
  int close();

 private:
  int fd_ = -1;
};

// open(2) retried while a signal interrupts it; an empty handle with errno set on failure.
UniqueFd open_fd(const char* path, int flags, mode_t mode = 0);
UniqueFd open_fd_at(int dir_fd, const char* name, int flags, mode_t mode = 0);

struct DirCloser {
  void operator()(DIR* dir) const;
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Discards the archive (read-only use: nothing to write back).
struct ZipDiscarder {
  void operator()(struct zip* archive) const;
};
using UniqueZip = std::unique_ptr<struct zip, ZipDiscarder>;

// Closes an archive entry opened for reading (a close that checks the CRC is done by hand first).
struct ZipEntryCloser {
  void operator()(struct zip_file* entry) const;
};
using UniqueZipEntry = std::unique_ptr<struct zip_file, ZipEntryCloser>;

// Runs `f` when the scope ends, unless dismissed.
template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (active_) f_();
  }
  void dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

}  // namespace pellux::util
