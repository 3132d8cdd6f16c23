#pragma once
// The version rule of the update check: up to three unsigned 64-bit numbers compared in order.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellux::updater {

// Trimmed, leading lower-case "v"s dropped, split at ".", "-" and "+"; the first three parts read
// as decimal u64 (anything else, or an overflow, counts as 0). Always one to three parts.
std::vector<std::uint64_t> parse_version_parts(std::string_view text);

// True when `candidate` is strictly newer than `current`, both filled with zeros to three parts.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace pellux::updater
