#pragma once
// Reading a game command line in tests.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::testing {

// The value after `flag` in argv, or "<absent>".
inline std::string value_after(const std::vector<std::string>& argv, std::string_view flag) {
  auto it = std::find(argv.begin(), argv.end(), flag);
  return it == argv.end() || it + 1 == argv.end() ? "<absent>" : *(it + 1);
}

}  // namespace pellux::testing
