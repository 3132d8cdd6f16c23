#pragma once
// Watching processes that a test started indirectly (grandchildren of a child).
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace pellux::testing {

// True once the process is gone or a zombie waiting to be reaped (checked for up to 2 s, since a
// killed process takes a moment to go).
inline bool process_ended(pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace pellux::testing
