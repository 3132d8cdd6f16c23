#pragma once
// Work run with file systems mounted inside the game folder (a tmpfs at a folder, as a player's
// shared or in-memory shader folder), in a forked child with a mount namespace of its own: its
// mounts are seen by nobody else and go with it. Needs root (or a user namespace's); where the
// namespace cannot be made, says why instead.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace pellux::testing {

struct ChildReport {
  bool ran = false;    // false: no namespace could be made, `text` says why
  std::string text;    // what the work answered, or why it did not run
};

// Runs `work` in the child and answers its text through a pipe. The child never returns into the
// test: its failures come back only in that text.
inline ChildReport in_private_mounts(const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    std::string text;
    if (::unshare(CLONE_NEWNS) != 0) {
      text = std::string("-no mount namespace: unshare: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      text = std::string("-no private mounts: ") + std::strerror(errno);
    } else {
      text = "+" + work();
    }
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(ends[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text.empty()) return {true, "the child ended without a report (status " + std::to_string(status) + ")"};
  return {text[0] == '+', text.substr(1)};
}

// Mounts an empty tmpfs at `folder` (made first), inside the child's namespace. Empty when done,
// else why not.
inline std::string mount_tmpfs(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  if (::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0) return std::string("mount: ") + std::strerror(errno);
  return {};
}

}  // namespace pellux::testing
