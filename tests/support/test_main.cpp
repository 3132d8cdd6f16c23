// The main of every test binary: before any test runs, every base-address row points at a closed
// local port, so a test that forgets its fixture fails at once instead of reaching a real host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/base_urls.hpp"
#include "support/fixture_server.hpp"

namespace {

class ClosedPortEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string url = "http://127.0.0.1:" + std::to_string(pellux::testing::closed_port());
    for (const pellux::net::ServiceRow& row : pellux::net::service_rows()) {
      ::setenv(std::string(row.env_name).c_str(), url.c_str(), 1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ClosedPortEnvironment);
  return RUN_ALL_TESTS();
}
