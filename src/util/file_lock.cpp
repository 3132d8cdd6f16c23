#include "util/file_lock.hpp"

#include <map>
#include <string>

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

}  // namespace pellux::util
