// The probe against real status peers from npm (tests/status-peers, installed by scripts/setup):
// minecraft-protocol's server for 1.20.4 (protocol 765), in full and legacy-only modes, reached
// directly and through an SRV record of a local dnsmasq, and minecraft-server-util's reading of
// the same server to compare with. Skipped, with a message, where those packages are missing.
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "local_dns.hpp"
#include "logged_child.hpp"
#include "server_profiles/server_ping.hpp"
#include "status_fakes.hpp"

namespace pellux::server_profiles {
namespace {

using namespace testing;

const std::filesystem::path kPeers = PELLUX_STATUS_PEERS;

class StatusPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPeers / "node_modules/minecraft-protocol/package.json") ||
        !std::filesystem::exists(kPeers / "node_modules/minecraft-server-util/package.json")) {
      GTEST_SKIP() << "the npm packages of tests/status-peers are not installed (scripts/setup installs them)";
    }
  }

  // Starts minecraft-protocol's status server with `options`; its port.
  std::uint16_t serve(std::vector<std::string> options) {
    std::vector<std::string> args = {"node", (kPeers / "peer.mjs").string(), "serve"};
    args.insert(args.end(), options.begin(), options.end());
    server_ = std::make_unique<LoggedChild>(args);
    EXPECT_TRUE(server_->wait_for_log("\n", std::chrono::seconds(30))) << server_->log();
    std::istringstream first(server_->log());
    std::string word;
    unsigned port = 0;
    first >> word >> port;
    EXPECT_EQ(word, "port") << server_->log();
    port_ = static_cast<std::uint16_t>(port);
    return port_;
  }

  // The requests the server saw, one line each, once `last` has come.
  std::vector<std::string> requests_until(const std::string& last) {
    EXPECT_TRUE(server_->wait_for_log(last + "\n")) << server_->log();
    std::istringstream lines(server_->log());
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
      // Only the request lines: minecraft-protocol also reports clients that hang up.
      if (line.starts_with("status ") || line.starts_with("refused ") || line == "legacy") out.push_back(line);
    }
    return out;
  }

  // minecraft-server-util's reading of the server ("modern" or "legacy"): {"online":N,"max":M}.
  std::string util_reading(const std::string& exchange) {
    LoggedChild reader({"node", (kPeers / "peer.mjs").string(), exchange, std::to_string(port_)});
    std::string out = reader.wait_ended();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string seen(std::string_view kind, std::int32_t protocol, const std::string& host) const {
    return std::string(kind) + " protocol=" + std::to_string(protocol) + " host=" + host + " port=" + std::to_string(port_);
  }

  static std::string counts(const ServerPingResult& r) {
    return R"({"online":)" + std::to_string(r.playersOnline) + R"(,"max":)" + std::to_string(r.playersMax) + "}";
  }

  std::unique_ptr<LoggedChild> server_;
  std::uint16_t port_ = 0;
};

TEST_F(StatusPeers, AModernServerAnswersTheFirstHandshakeAndAgreesWithMinecraftServerUtil) {
  serve({"--online", "3", "--max", "12"});
  auto status = direct_server_status("127.0.0.1", port_, "1.20.4");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(counts(*status), R"({"online":3,"max":12})");
  const std::string first = seen("status", 765, "127.0.0.1");
  EXPECT_EQ(requests_until(first), std::vector<std::string>{first});
  EXPECT_EQ(util_reading("modern"), counts(*status));
}

TEST_F(StatusPeers, ALegacyOnlyServerIsReadThroughTheLegacyPingAsMinecraftServerUtilReadsIt) {
  serve({"--legacy-only", "--online", "2", "--max", "9"});
  auto status = direct_server_status("127.0.0.1", port_, "1.20.4");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(counts(*status), R"({"online":2,"max":9})");
  EXPECT_EQ(requests_until("legacy"), (std::vector<std::string>{seen("refused", 765, "127.0.0.1"),
                                                                seen("refused", -1, "127.0.0.1"), "legacy"}));
  EXPECT_EQ(util_reading("legacy"), counts(*status));
}

TEST_F(StatusPeers, ThroughAnSrvRecordTheHandshakeCarriesTheNameAsGiven) {
  std::string dnsmasq = find_dnsmasq();
  if (dnsmasq.empty()) GTEST_SKIP() << "dnsmasq is not installed (Debian dnsmasq-base; scripts/setup installs it)";
  serve({"--online", "1", "--max", "5"});
  Dnsmasq dns(dnsmasq, {srv_host("play.peers.test", "mc.peers.test", port_, 0, 0), "--host-record=mc.peers.test,127.0.0.1"});
  ASSERT_TRUE(dns.started()) << dns.log();
  ScopedResolver installed(platform::make_dns_resolver(dns.servers()));
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("play.peers.test", 25565, "1.20.4");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(counts(*status), R"({"online":1,"max":5})");
  const std::string first = seen("status", 765, "play.peers.test");
  EXPECT_EQ(requests_until(first), std::vector<std::string>{first});
}

}  // namespace
}  // namespace pellux::server_profiles
