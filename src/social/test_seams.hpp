#pragma once
// Test-only seam of the social client: only test code calls it.
#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace pellux::social::testing {

// Every diagnostic line (tag included, no line break) goes to `sink` instead of standard error;
// nullptr restores standard error.
void set_log_sink(std::function<void(std::string_view line)> sink);

// Every encryption uses `nonce` instead of a fresh random one (known-answer checks); nullopt
// restores the random source.
void set_fixed_nonce(std::optional<std::array<unsigned char, 24>> nonce);

}  // namespace pellux::social::testing
