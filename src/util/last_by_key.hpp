#pragma once
// A list kept one entry per key as a document is read: a key's last entry supersedes the earlier
// ones and stands where its first one stood, so a document repeating an entry costs one entry's
// memory and work, however often it repeats it.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellux::util {

template <class T>
struct LastByKey {
  // Whether the key was new.
  bool add(std::string key, T&& entry) {
    auto [at, fresh] = index.try_emplace(std::move(key), entries.size());
    if (fresh) {
      entries.push_back(std::move(entry));
    } else {
      entries[at->second] = std::move(entry);
    }
    return fresh;
  }
  std::vector<T> entries;
  std::unordered_map<std::string, std::size_t> index;  // key -> its entry
};

}  // namespace pellux::util
