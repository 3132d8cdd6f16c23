#pragma once
// Times as the records keep them: RFC 3339 UTC text and Unix milliseconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

namespace pellux::util {

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the shortest of 0, 3, 6 or 9 fraction
// digits that holds the nanoseconds exactly.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
// The clock behind now_rfc3339 and now_unix_ms: the system clock unless a test set another.
std::chrono::system_clock::time_point clock_now();
std::string now_rfc3339();
// The same for a time as files keep it (seconds and nanoseconds since 1970), which may lie far
// outside the clock's range; nothing when its year can't be written with four digits.
std::optional<std::string> rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);

// Whole milliseconds since 1970-01-01 UTC; 0 before that instant.
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);
std::uint64_t now_unix_ms();

namespace testing {
// Test seam: replaces the clock of clock_now(); an empty function restores the system clock.
void set_clock(std::function<std::chrono::system_clock::time_point()> clock);
}  // namespace testing

}  // namespace pellux::util
