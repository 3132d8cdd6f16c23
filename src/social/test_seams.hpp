#pragma once
// Test-only seam of the social client: only test code calls it.
#include <functional>
#include <string_view>

namespace pellux::social::testing {

// Every diagnostic line (tag included, no line break) goes to `sink` instead of standard error;
// nullptr restores standard error.
void set_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace pellux::social::testing
