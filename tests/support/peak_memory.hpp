#pragma once
// This process's resident memory as the kernel counts it (/proc/self/status), for the tests and
// benches that show how much a run held.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace pellux::testing {

// A figure of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
inline long status_kib(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// The peak resident size (VmHWM) restarts from the current size.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline long peak_rss_kib() { return status_kib("VmHWM"); }
inline long rss_kib() { return status_kib("VmRSS"); }

}  // namespace pellux::testing
