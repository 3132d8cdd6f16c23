#pragma once
// A full disk for a test: a tiny tmpfs that only one thread of the test (and the threads it
// starts) sees, in a mount namespace of its own, so nothing else on the machine meets it and the
// mount ends with that thread. Needs the right to mount (root); elsewhere the caller skips.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace pellux::testing {

// Runs `body` on a thread of its own that sees a tmpfs mounted with `options` ("size=4k",
// "nr_inodes=3") at `folder`, made first; what `folder` held is hidden meanwhile. Answers why no
// such mount could be made (the body did not run), or empty once the body ran.
inline std::string on_small_disk(const std::filesystem::path& folder, const std::string& options,
                                 const std::function<void()>& body) {
  std::string why;
  std::filesystem::create_directories(folder);
  std::thread([&] {
    // A thread may take a mount namespace of its own (it leaves the process's file system
    // context with it); the mounts made there propagate nowhere.
    if (::unshare(CLONE_NEWNS) != 0) {
      why = std::string("unshare: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("private mounts: ") + std::strerror(errno);
    } else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why = std::string("tmpfs: ") + std::strerror(errno);
    } else {
      body();
    }
  }).join();
  return why;
}

}  // namespace pellux::testing
