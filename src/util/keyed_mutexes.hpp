#pragma once
// One mutex per key (a profile id, an account id), made on first use: work on one key runs one at a
// time while other keys go on.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pellux::util {

class KeyedMutexes {
 public:
  // The key's mutex; it lives as long as someone holds the pointer.
  std::shared_ptr<std::mutex> get(std::string_view key) {
    std::lock_guard lock(guard_);
    auto& slot = mutexes_[std::string(key)];
    auto held = slot.lock();
    if (!held) {
      held = std::make_shared<std::mutex>();
      slot = held;
    }
    return held;
  }

 private:
  std::mutex guard_;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> mutexes_;
};

}  // namespace pellux::util
