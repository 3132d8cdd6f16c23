#include "platform/data_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "util/io_error.hpp"

namespace pellux::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  std::filesystem::path p(v);
  return p.is_absolute() ? p : std::filesystem::path{};
}

std::filesystem::path home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

bool is_dir(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents the way the launcher always has: try the folder,
// climb only when its parent is missing, and count an existing folder as success.
Status create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  int err = errno;
  if (err != ENOENT) {
    if (is_dir(dir)) return {};
    return fail(util::io_error_text(err));
  }
  std::filesystem::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return fail("failed to create whole tree");
  if (auto st = create_dir_all(parent); !st) return st;
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  err = errno;
  if (is_dir(dir)) return {};
  return fail(util::io_error_text(err));
}

}  // namespace

Result<std::filesystem::path> user_data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  auto home = home_dir();
  if (home.empty()) return fail("");
  return home / ".local" / "share";
}

Status create_private_dir(const std::filesystem::path& dir) { return create_dir_all(dir); }

}  // namespace pellux::platform
