/*
 * Resolves the per-user data folder from $XDG_DATA_HOME, then $HOME, then the password database,
 * accepting only absolute paths.
 */
#include "platform/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "util/fs/tree.hpp"

namespace pellux::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // An unset, empty or relative value counts as absent, so a relative $XDG_DATA_HOME falls through
  // to the home folder.
  if (v == nullptr || *v == '\0') return {};
  std::filesystem::path p(v);
  return p.is_absolute() ? p : std::filesystem::path{};
}

std::filesystem::path home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf can return -1 when it has no limit to give, and 16384 bytes is then used as the buffer
  // size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> user_data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  auto home = home_dir();
  // The error text is empty; callers supply their own message.
  if (home.empty()) return fail("");
  return home / ".local" / "share";
}

Status create_private_dir(const std::filesystem::path& dir) {
  return util::create_folders(dir, util::kPrivateFolderMode);
}

}  // namespace pellux::platform
