/*
 * Implements the descriptor handle's closing, the opening helpers and the deleters for folder
 * streams and libzip archives and entries, each deleter doing nothing for a null pointer. Both
 * opening helpers go through openat, with AT_FDCWD standing for the working folder.
 */
#include "util/handles.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

namespace pellux::util {

void UniqueFd::reset(int fd) {
  // The old descriptor is closed before the new one is taken, and that close's result is ignored.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails: never retry it.
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

UniqueFd open_fd(const char* path, int flags, mode_t mode) { return open_fd_at(AT_FDCWD, path, flags, mode); }

UniqueFd open_fd_at(int dir_fd, const char* name, int flags, mode_t mode) {
  int fd;
  // Only EINTR is retried; any other failure leaves openat's errno for the caller.
  do {
    fd = ::openat(dir_fd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

void DirCloser::operator()(DIR* dir) const {
  if (dir != nullptr) ::closedir(dir);
}

void ZipDiscarder::operator()(zip_t* archive) const {
  if (archive != nullptr) zip_discard(archive);
}

void ZipEntryCloser::operator()(zip_file_t* entry) const {
  if (entry != nullptr) zip_fclose(entry);
}

}  // namespace pellux::util
