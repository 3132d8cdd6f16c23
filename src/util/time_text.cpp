/*
 * Formats instants as RFC 3339 UTC text and Unix milliseconds, reading the current time through
 * clock_now. A test can swap in its own clock with testing::set_clock. The clock sits in a shared
 * pointer under a mutex, and clock_now copies the pointer out before calling it, so replacing the
 * clock during a call leaves the running function alive.
 */
#include "util/time_text.hpp"

#include <ctime>
#include <cstdio>
#include <memory>
#include <mutex>

namespace pellux::util {
namespace {

using Clock = std::function<std::chrono::system_clock::time_point()>;

std::mutex g_clock_mutex;
std::shared_ptr<const Clock> g_clock;

}  // namespace

std::chrono::system_clock::time_point clock_now() {
  std::shared_ptr<const Clock> clock;
  {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    clock = g_clock;
  }
  // The call runs outside the lock, so a clock function may itself call clock_now or set_clock
  // without deadlocking.
  return clock ? (*clock)() : std::chrono::system_clock::now();
}

namespace testing {
void set_clock(Clock clock) {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  g_clock = clock ? std::make_shared<const Clock>(std::move(clock)) : nullptr;
}
}  // namespace testing

std::optional<std::string> rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
  if (nanos >= 1'000'000'000) return std::nullopt;
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&tt, &tm) == nullptr) return std::nullopt;
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  if (year < 0 || year > 9999) return std::nullopt;  // RFC 3339 years have four digits
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", year, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03u", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      // For example, nanos 1'500'000 is not whole milliseconds but is whole microseconds, so it
      // writes ".001500".
      n = std::snprintf(buf, sizeof buf, ".%06u", nanos / 1'000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09u", nanos);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += "+00:00";
  return out;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns_total / 1'000'000'000;
  long long nanos = ns_total % 1'000'000'000;
  // Division truncates toward zero: one nanosecond before 1970 gives secs 0 and nanos -1, which
  // this step moves to secs -1 and nanos 999999999.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  // The clock's range (1677 to 2262) always has a four-digit year.
  return *rfc3339_utc(secs, static_cast<std::uint32_t>(nanos));
}

std::string now_rfc3339() { return rfc3339_utc(clock_now()); }

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // The check uses the raw count because the truncating cast gives 0 or a negative number for
  // instants before 1970, and a negative number would wrap in the unsigned result.
  if (t.time_since_epoch().count() < 0) return 0;
  return static_cast<std::uint64_t>(ms);
}

std::uint64_t now_unix_ms() { return unix_millis(clock_now()); }

}  // namespace pellux::util
