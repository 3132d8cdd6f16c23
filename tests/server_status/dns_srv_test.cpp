// SRV lookups through c-ares against a local dnsmasq that knows only the names of each test:
// no query leaves the machine. Skipped, with a message, where dnsmasq is not installed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_status/server_ping.hpp"
#include "local_dns.hpp"
#include "status_fakes.hpp"

namespace pellux::server_status {
namespace {

using namespace testing;

// Each test calls serve with its records before probing; SetUp skips the test when find_dnsmasq
// returns an empty path, and TearDown drops the resolver before dnsmasq stops.
class DnsSrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = find_dnsmasq();
    if (binary_.empty()) GTEST_SKIP() << "dnsmasq is not installed (Debian dnsmasq-base; scripts/setup installs it)";
  }
  // Starts dnsmasq with `records` and sends every lookup of the test to it.
  void serve(const std::vector<std::string>& records) {
    dns_ = std::make_unique<Dnsmasq>(binary_, records);
    ASSERT_TRUE(dns_->started()) << "dnsmasq did not start:\n" << dns_->log();
    resolver_.emplace(platform::make_dns_resolver(dns_->servers()));
  }
  void TearDown() override {
    // Released before dns_, whose destructor stops dnsmasq and removes its temporary directory.
    resolver_.reset();
    dns_.reset();
  }

  std::string binary_;
  std::unique_ptr<Dnsmasq> dns_;
  std::optional<ScopedResolver> resolver_;
};

TEST_F(DnsSrvTest, SrvOnlyNameReachesTheServerOnTheRecordsPort) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  serve({srv_host("srvonly.test", "mc.test", server.port(), 0, 0), "--host-record=mc.test,127.0.0.1"});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("srvonly.test.", 25565, "1.20.4");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 3u);
  EXPECT_EQ(status->playersMax, 20u);
  EXPECT_EQ(log, "[Pellux Launcher] SRV Minecraft srvonly.test.:25565 -> mc.test:" + std::to_string(server.port()) + "\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request still names srvonly.test., the name the probe was given, not the SRV target
  // mc.test.
  EXPECT_EQ(requests[0].host, "srvonly.test.");
  EXPECT_EQ(requests[0].port, server.port());
  EXPECT_TRUE(dns_->wait_for_log("query[SRV] _minecraft._tcp.srvonly.test")) << dns_->log();
}

TEST_F(DnsSrvTest, ThreeRecordsOnThreePortsShowTheChoice) {
  Reply reply{status_reply(players_json(R"({"online":1,"max":1})"))};
  FakeMinecraftServer a(answer(reply, closes())), b(answer(reply, closes())), c(answer(reply, closes()));
  // SRV picks the lowest priority first, so c (priority 5) wins over a and b (priority 10)
  // whatever their weights of 5 and 50, which keeps the outcome fixed.
  serve({srv_host("choice.test", "a.test", a.port(), 10, 5), srv_host("choice.test", "b.test", b.port(), 10, 50),
         srv_host("choice.test", "c.test", c.port(), 5, 1), "--host-record=a.test,127.0.0.1",
         "--host-record=b.test,127.0.0.1", "--host-record=c.test,127.0.0.1"});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("choice.test", 25565, "1.20.4");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(a.requests().size(), 0u);
  EXPECT_EQ(b.requests().size(), 0u);
  EXPECT_EQ(c.requests().size(), 1u);
}

TEST_F(DnsSrvTest, UnknownNameGivesTheResolversText) {
  serve({"--host-record=mc.test,127.0.0.1"});
  auto status = direct_server_status("nothere.test", 25565, "");
  ASSERT_FALSE(status);
  // The text names both failed lookups, the address and the SRV name, and ends with the resolver's
  // own message.
  EXPECT_EQ(status.error(),
            "DNS nothere.test sans A/AAAA et SRV _minecraft._tcp.nothere.test introuvable: Domain name not found");
}

TEST_F(DnsSrvTest, NameWithItsOwnAddressIsNeverAskedForSrv) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":5,"max":6})"))}, closes()));
  // both.test has an address and also an SRV record to elsewhere.test on port 1, so following the
  // SRV record would miss the fake server.
  serve({"--host-record=both.test,127.0.0.1", srv_host("both.test", "elsewhere.test", 1, 0, 0)});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("both.test", server.port(), "1.20.4");
  // Empty stderr means the "SRV Minecraft" line from the first test is never printed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 5u);
  // dnsmasq logs queries in the order they come: once a later one shows, an SRV query would too.
  EXPECT_TRUE(dns_->wait_for_log("query[A] both.test")) << dns_->log();
  (void)platform::resolver()->addresses("later.test", 1, platform::kNoLookupDeadline);
  ASSERT_TRUE(dns_->wait_for_log("query[A] later.test")) << dns_->log();
  EXPECT_EQ(dns_->log().find("query[SRV]"), std::string::npos) << dns_->log();
}

// Left alone, c-ares asks a silent server for 75 s per lookup (5 s, doubled, four tries), and a
// probe makes two.
TEST(SilentDns, TheProbesLookupsEndWithItsDeadline) {
  SilentDns dns;
  ScopedResolver installed(platform::make_dns_resolver(dns.servers()));
  // Bounds the probe's own wait at 1.5 s, whatever retry schedule c-ares would follow.
  ShortDeadline deadline(std::chrono::milliseconds(1500));
  auto started = ProbeClock::now();
  auto status = direct_server_status("silent.test", 25565, "1.20.4");
  auto took = ProbeClock::now() - started;
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), probe_deadline_text());
  // Shows that the lookups reached the silent server rather than failing before any query was
  // sent.
  EXPECT_GT(dns.queries(), 0);
  // Two seconds of slack over the 1.5 s deadline, far below the time c-ares' own retries would
  // take.
  EXPECT_LT(took, std::chrono::milliseconds(1500) + std::chrono::seconds(2));
}

}  // namespace
}  // namespace pellux::server_status
