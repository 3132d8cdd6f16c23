#pragma once
// The immutable flag (chattr +i) for tests that run as root and must meet what the permission
// bits or another owner refuse a player.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace pellux::testing {

// Sets or clears the flag on a file or folder: no name may then be added to, renamed in or
// removed from that folder, nor that file linked or changed, by root as by anyone.
inline bool set_immutable(const std::filesystem::path& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Paths made immutable for a scope; the flag is cleared when it ends, so the folder can go.
class Immutable {
 public:
  Immutable() = default;
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable() {
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) set_immutable(*it, false);
  }
  // Outside root the permission bits the test set already refuse, and the flag can't be set.
  void add(const std::filesystem::path& path) {
    if (::geteuid() != 0) return;
    EXPECT_TRUE(set_immutable(path, true)) << "cannot make " << path << " immutable";
    paths_.push_back(path);
  }

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace pellux::testing
