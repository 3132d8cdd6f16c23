#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "util/io_error.hpp"
#include "util/random.hpp"

namespace pellux::util {
namespace {

std::mutex hook_mutex;
BeforeRenameHook& hook_slot() {
  static BeforeRenameHook hook;
  return hook;
}

// 0, or the errno of the failed write.
int write_all(int fd, std::string_view content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is already done
  ::close(fd);
}

}  // namespace

void set_before_rename_hook(BeforeRenameHook hook) {
  std::lock_guard<std::mutex> guard(hook_mutex);
  hook_slot() = std::move(hook);
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::filesystem::path temp = dir / ("." + path.filename().string() + ".tmp-" + random_hex(6));

  int fd;
  do {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(io_error_text(errno));

  auto cleanup = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(io_error_text(err));
  };
  if (::fchmod(fd, 0600) != 0) return cleanup(errno);
  if (int err = write_all(fd, content)) return cleanup(err);
  if (::fsync(fd) != 0) return cleanup(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(io_error_text(err));
  }

  BeforeRenameHook hook;
  {
    std::lock_guard<std::mutex> guard(hook_mutex);
    hook = hook_slot();
  }
  if (hook && !hook(temp)) return fail(io_error_text(EINTR));

  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(io_error_text(err));
  }
  sync_dir(dir);
  return {};
}

}  // namespace pellux::util
