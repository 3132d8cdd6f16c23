#pragma once
// Shared pieces of the network suites.
#include <string>
#include <string_view>

#include "net/test_seams.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {

// Replaces every "{url}" in a pattern.
inline std::string with_url(std::string pattern, std::string_view url) {
  for (std::size_t at = pattern.find("{url}"); at != std::string::npos; at = pattern.find("{url}", at)) {
    pattern.replace(at, 5, url);
    at += url.size();
  }
  return pattern;
}

inline bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Trusts the test CA for one test, and nothing but the system's after it.
class TrustTestCa {
 public:
  TrustTestCa() { trust_test_ca(); }
  ~TrustTestCa() { net::testing::set_trusted_ca(""); }
};

}  // namespace pellux::testing
