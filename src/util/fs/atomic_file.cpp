#include "util/fs/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "util/fd_io.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"

namespace pellux::util {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit before ELOOP
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryRandomBytes = 6;

std::mutex hook_mutex;
BeforeRenameHook& hook_slot() {
  static BeforeRenameHook hook;
  return hook;
}

void sync_dir(const std::filesystem::path& dir) {
  (void)sync_folder(dir);  // best effort: the rename is already done
}

std::filesystem::path temp_sibling(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  return dir / atomic_temporary_name(path.filename().string());
}

mode_t mode_bits(const std::filesystem::path& path, FileMode mode) {
  if (mode == FileMode::Private) return 0600;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0644;
}

}  // namespace

std::string atomic_temporary_name(std::string_view file_name) {
  return "." + std::string(file_name) + std::string(kTemporaryMark) + random_hex(kTemporaryRandomBytes);
}

bool is_atomic_temporary_name(std::string_view name) {
  return is_temporary_sibling(name, kTemporaryMark, 2 * kTemporaryRandomBytes,
                              [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void set_before_rename_hook(BeforeRenameHook hook) {
  std::lock_guard<std::mutex> guard(hook_mutex);
  hook_slot() = std::move(hook);
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view content, FileMode mode) {
  const std::filesystem::path temp = temp_sibling(path);
  const std::filesystem::path dir = temp.parent_path();
  const mode_t bits = mode_bits(path, mode);

  UniqueFd fd = open_fd(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (!fd) return io_error(errno);
  ScopeExit remove_temp([&] { ::unlink(temp.c_str()); });

  // fchmod, not the creation mode: the umask must not change what the file allows.
  if (::fchmod(fd.get(), bits) != 0) return io_error(errno);
  if (int err = write_all(fd.get(), content)) return io_error(err);
  if (::fsync(fd.get()) != 0) return io_error(errno);
  if (int err = fd.close()) return io_error(err);

  BeforeRenameHook hook;
  {
    std::lock_guard<std::mutex> guard(hook_mutex);
    hook = hook_slot();
  }
  if (hook && !hook(temp)) {
    remove_temp.dismiss();  // as if the process had died here
    return io_error(EINTR);
  }

  if (::rename(temp.c_str(), path.c_str()) != 0) return io_error(errno);
  remove_temp.dismiss();
  sync_dir(dir);
  return {};
}

Status sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return io_error(errno);
  if (::fsync(fd.get()) != 0) return io_error(errno);
  return {};
}

Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat st {};
  int open_err = 0;
  UniqueFd source = open_regular_file(from, &st, &open_err);
  if (!source) return io_error(open_err);

  const std::filesystem::path temp = temp_sibling(to);
  UniqueFd fd = open_fd(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (!fd) return io_error(errno);
  ScopeExit remove_temp([&] { ::unlink(temp.c_str()); });
  if (int err = copy_all(source.get(), fd.get())) return io_error(err);
  // Set on the open file, so a source without write bits is copied all the same.
  if (::fchmod(fd.get(), st.st_mode & 0777) != 0) return io_error(errno);
  if (::fsync(fd.get()) != 0) return io_error(errno);
  if (int err = fd.close()) return io_error(err);
  if (::rename(temp.c_str(), to.c_str()) != 0) return io_error(errno);
  remove_temp.dismiss();
  sync_dir(temp.parent_path());
  return {};
}

Result<UniqueFd> open_file_emptied(const std::filesystem::path& path, int flags, mode_t mode) {
  constexpr int kWrite = O_WRONLY | O_CLOEXEC;
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) {
    if (errno != ENOENT) return io_error(errno);
    UniqueFd fd = open_fd(path.c_str(), kWrite | O_CREAT | O_EXCL | O_NOFOLLOW | flags, mode);
    if (fd) return fd;
    if (errno != EEXIST) return io_error(errno);
    // Something was put there meanwhile: it is judged below like any entry in place.
  } else if (S_ISREG(seen.st_mode) && seen.st_nlink == 1) {
    // Not waiting on a pipe, not following a link: the entry may change after the lstat.
    UniqueFd fd = open_fd(path.c_str(), kWrite | O_NOFOLLOW | O_NONBLOCK | flags);
    struct stat now {};
    if (fd && ::fstat(fd.get(), &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 1 &&
        now.st_dev == seen.st_dev && now.st_ino == seen.st_ino) {
      if (::ftruncate(fd.get(), 0) != 0) return io_error(errno);
      return fd;
    }
    // A file we may not open (no write bit, another owner) is replaced too: the folder decides.
    if (!fd && errno != ELOOP && errno != ENXIO && errno != ENOENT && errno != EACCES && errno != EPERM) {
      return io_error(errno);
    }
  }
  const std::filesystem::path temp = temp_sibling(path);
  UniqueFd fd = open_fd(temp.c_str(), kWrite | O_CREAT | O_EXCL | O_NOFOLLOW | flags, mode);
  if (!fd) return io_error(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return io_error(err);
  }
  return fd;
}

Result<std::filesystem::path> link_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return at;  // created by the write
      return io_error(errno);
    }
    if (!S_ISLNK(st.st_mode)) return at;
    if (hops == kMaxLinkHops) return io_error(ELOOP);
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return io_error(ec);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

Result<std::filesystem::path> writable_target(const std::filesystem::path& path) {
  PELLUX_TRY(std::filesystem::path at, link_target(path));
  struct stat st;
  if (::lstat(at.c_str(), &st) != 0) {
    if (errno == ENOENT) return at;
    return io_error(errno);
  }
  if (::access(at.c_str(), W_OK) != 0) return io_error(errno);
  // Checked apart from access(2), which lets a privileged user write anything: a file with no
  // write bit at all is one the player locked.
  if ((st.st_mode & 0222) == 0) return io_error(EACCES);
  return at;
}

Status replace_player_file(const std::filesystem::path& path, std::string_view content) {
  PELLUX_TRY(std::filesystem::path target, writable_target(path));
  return write_file_atomic(target, content, FileMode::Game);
}

}  // namespace pellux::util
