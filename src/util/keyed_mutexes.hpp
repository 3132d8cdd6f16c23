#pragma once
// One mutex per key (a profile id, an account id), made on first use: work on one key runs one at a
// time while other keys go on. A key's entry goes with its last user, so keys from the page (any
// text) cannot grow the table.
#include <cstddef>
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
    std::lock_guard lock(table_->guard);
    auto [it, added] = table_->mutexes.try_emplace(std::string(key));
    if (auto held = it->second.lock()) return held;
    // The deleter holds the table: a pointer may outlive this object (a static at exit).
    std::shared_ptr<std::mutex> held(new std::mutex(), [table = table_, name = it->first](std::mutex* m) {
      delete m;
      std::lock_guard lock(table->guard);
      auto entry = table->mutexes.find(name);
      // A later user may already have put a new mutex in the slot: that one stays.
      if (entry != table->mutexes.end() && entry->second.expired()) table->mutexes.erase(entry);
    });
    it->second = held;
    return held;
  }

  // Keys with a live mutex.
  std::size_t size() const {
    std::lock_guard lock(table_->guard);
    return table_->mutexes.size();
  }

 private:
  struct Table {
    std::mutex guard;
    std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> mutexes;
  };
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

}  // namespace pellux::util
