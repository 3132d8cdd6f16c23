#include "util/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "util/io_error.hpp"

namespace pellux::util {
namespace {

std::mutex registry_mutex;
// One mutex per path for the life of the process; the set of store files is small.
std::map<std::string, std::shared_ptr<std::recursive_mutex>>& registry() {
  static std::map<std::string, std::shared_ptr<std::recursive_mutex>> map;
  return map;
}

std::string key_of(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().string();
}

constexpr auto kLockRetry = std::chrono::milliseconds(20);

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    auto& slot = registry()[key_of(path)];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    mutex_ = slot;
  }
  mutex_->lock();
}

FileLock::~FileLock() { mutex_->unlock(); }

Result<UniqueFd> lock_across_processes(const std::filesystem::path& path, const std::function<Status()>& still_wanted) {
  UniqueFd fd = open_fd(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (!fd) return io_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return io_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // Polled rather than blocking, so a stop can end the wait.
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return io_error(errno);
    if (still_wanted) PELLUX_CHECK(still_wanted());
    std::this_thread::sleep_for(kLockRetry);
  }
}

}  // namespace pellux::util
