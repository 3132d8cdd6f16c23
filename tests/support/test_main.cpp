// The main of every test binary: before any test runs, every base-address row points at a closed
// local port, and host names resolve only as address literals, so a test that forgets its fixture
// fails at once instead of reaching a real host or the machine's DNS server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/base_urls.hpp"
#include "platform/resolver.hpp"
#include "support/fixture_server.hpp"

namespace {

// Answers address literals only; every name and SRV lookup is unknown.
class OfflineResolver final : public pellux::platform::Resolver {
 public:
  pellux::Result<std::vector<pellux::platform::SocketAddress>> addresses(
      const std::string& host, std::uint16_t port, pellux::platform::LookupDeadline) override {
    auto literal = pellux::platform::parse_socket_address(host, port);
    if (!literal) return pellux::fail(pellux::ErrorKind::NotFound, "Name or service not known");
    return std::vector<pellux::platform::SocketAddress>{*literal};
  }
  pellux::Result<std::vector<pellux::platform::SrvRecord>> srv_records(const std::string&,
                                                                          pellux::platform::LookupDeadline) override {
    return pellux::fail(pellux::ErrorKind::NotFound, "Domain name not found");
  }
};

class ClosedPortEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string url = "http://127.0.0.1:" + std::to_string(pellux::testing::closed_port());
    for (const pellux::net::ServiceRow& row : pellux::net::service_rows()) {
      ::setenv(std::string(row.env_name).c_str(), url.c_str(), 1);
    }
    pellux::platform::set_resolver(std::make_shared<OfflineResolver>());
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ClosedPortEnvironment);
  return RUN_ALL_TESTS();
}
