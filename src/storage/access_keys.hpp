#pragma once
// `server-access-keys.json`: the access keys that unlock server profiles, kept as plain JSON.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace pellux::storage {

inline constexpr std::string_view kAccessKeysFileName = "server-access-keys.json";

// Blank keys dropped, sorted in byte order, no duplicates. A missing or unparsable file is an empty
// list (an unparsable one is first kept beside itself as `server-access-keys.json.corrupt`).
Result<std::vector<std::string>> load_server_access_keys();
// Trims, drops empty keys, sorts, dedups, and replaces the file.
Status save_server_access_keys(std::vector<std::string> keys);
// Load, change and save under the file's lock.
Status update_server_access_keys(const std::function<void(std::vector<std::string>&)>& change);
// The same, but a change answering false declines: nothing is written.
Status update_server_access_keys_if(const std::function<bool(std::vector<std::string>&)>& change);

}  // namespace pellux::storage
