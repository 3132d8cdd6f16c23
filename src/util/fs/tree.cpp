#include "util/fs/tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::util {
namespace {

bool is_dir(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes `name` under `parent_fd` and everything inside it; a link is unlinked, never entered.
Status remove_tree_at(int parent_fd, const char* name) {
  if (::unlinkat(parent_fd, name, 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return io_error(errno);
  UniqueFd fd = open_fd_at(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) {
    if (errno == ENOENT) return {};
    return io_error(errno);
  }
  UniqueDir dir(::fdopendir(fd.get()));
  if (!dir) return io_error(errno);
  fd.release();  // the stream owns the descriptor now
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return io_error(errno);
      break;
    }
    std::string_view n(entry->d_name);
    if (n == "." || n == "..") continue;
    PELLUX_CHECK(remove_tree_at(::dirfd(dir.get()), entry->d_name));
  }
  dir.reset();
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return io_error(errno);
  return {};
}

}  // namespace

// Tries the folder first and climbs only when its parent is missing, the way the launcher always
// has; an existing folder counts as success.
Status create_folders(const std::filesystem::path& folder, mode_t mode) {
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), mode) == 0) return {};
  int err = errno;
  if (err != ENOENT) {
    if (is_dir(folder)) return {};
    return io_error(err);
  }
  std::filesystem::path parent = folder.parent_path();
  if (parent.empty() || parent == folder) return fail(ErrorKind::Io, "failed to create whole tree");
  PELLUX_CHECK(create_folders(parent, mode));
  if (::mkdir(folder.c_str(), mode) == 0) return {};
  err = errno;
  if (is_dir(folder)) return {};
  return io_error(err);
}

Status remove_tree(const std::filesystem::path& path) {
  const std::filesystem::path target = path.has_filename() ? path : path.parent_path();  // "a/b/" is "a/b"
  std::filesystem::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  UniqueFd parent_fd = open_fd(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!parent_fd) {
    if (errno == ENOENT) return {};
    return io_error(errno);
  }
  return remove_tree_at(parent_fd.get(), target.filename().c_str());
}

}  // namespace pellux::util
