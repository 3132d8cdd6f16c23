// Choosing where to connect: own addresses, the SRV record, and the order of connection attempts,
// with a resolver answering from a table.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_status/server_ping.hpp"
#include "server_status/status_target.hpp"
#include "status_fakes.hpp"

namespace pellux::server_status {
namespace {

using namespace testing;

class StatusTargetTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeResolver> dns = std::make_shared<FakeResolver>();
  ScopedResolver installed{dns};
};

platform::SrvRecord srv(std::uint16_t priority, std::uint16_t weight, std::string target, std::uint16_t port) {
  return platform::SrvRecord{priority, weight, port, std::move(target)};
}

TEST_F(StatusTargetTest, OwnAddressWinsWithoutAnySrvQuery) {
  dns->hosts["play.test"] = {"127.0.0.1"};
  dns->srv["_minecraft._tcp.play.test"] = {srv(0, 0, "other.test", 1)};
  ::testing::internal::CaptureStderr();
  auto target = resolve_status_target("play.test", 25565);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->connectHost, "play.test");
  EXPECT_EQ(target->handshakeHost, "play.test");
  EXPECT_EQ(target->port, 25565);
  EXPECT_TRUE(dns->srv_calls().empty());
}

TEST_F(StatusTargetTest, LowestPriorityThenHighestWeightThenAnswerOrder) {
  struct Row {
    std::vector<platform::SrvRecord> records;
    std::string target;
    std::uint16_t port;
  };
  const std::vector<Row> rows = {
      {{srv(10, 5, "a.test", 1), srv(10, 50, "b.test", 2), srv(5, 1, "c.test", 3)}, "c.test", 3},
      {{srv(10, 5, "a.test", 1), srv(10, 50, "b.test", 2)}, "b.test", 2},
      {{srv(10, 5, "a.test", 1), srv(10, 5, "b.test", 2), srv(10, 5, "c.test", 3)}, "a.test", 1},
      {{srv(7, 0, "z.test", 9), srv(7, 0, "y.test", 8)}, "z.test", 9},
  };
  for (const Row& row : rows) {
    dns->srv["_minecraft._tcp.mc.test"] = row.records;
    ::testing::internal::CaptureStderr();
    auto target = resolve_status_target("mc.test", 25565);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(target->connectHost, row.target);
    EXPECT_EQ(target->handshakeHost, "mc.test");
    EXPECT_EQ(target->port, row.port);
    EXPECT_EQ(log, "[Pellux Launcher] SRV Minecraft mc.test:25565 -> " + row.target + ":" + std::to_string(row.port) + "\n");
  }
}

TEST_F(StatusTargetTest, TrailingDotsLeaveTheQueryAndTheTargetButStayInTexts) {
  dns->srv["_minecraft._tcp.srv.test"] = {srv(0, 0, "mc.test..", 25570)};
  ::testing::internal::CaptureStderr();
  auto target = resolve_status_target("srv.test.", 25565);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Pellux Launcher] SRV Minecraft srv.test.:25565 -> mc.test:25570\n");
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->connectHost, "mc.test");
  EXPECT_EQ(target->handshakeHost, "srv.test.");
  EXPECT_EQ(dns->srv_calls(), std::vector<std::string>{"_minecraft._tcp.srv.test"});

  auto missing = resolve_status_target("absent.test.", 25565);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "DNS absent.test. sans A/AAAA et SRV _minecraft._tcp.absent.test introuvable: Domain name not found");
}

TEST_F(StatusTargetTest, EachSrvFailureHasItsText) {
  dns->srv["_minecraft._tcp.empty.test"] = {};
  EXPECT_EQ(resolve_status_target("empty.test", 1).error(), "Aucune IP directe ni cible SRV trouvée pour empty.test");
  dns->srv_failure = fail(ErrorKind::Network, "Timeout while contacting DNS servers");
  EXPECT_EQ(resolve_status_target("slow.test", 1).error(),
            "DNS slow.test sans A/AAAA et SRV _minecraft._tcp.slow.test introuvable: Timeout while contacting DNS servers");
  dns->srv_failure = fail(ErrorKind::Io, "Initialization error");
  EXPECT_EQ(resolve_status_target("slow.test", 1).error(), "Résolveur DNS système indisponible: Initialization error");
}

TEST_F(StatusTargetTest, RootTargetLeavesAnEmptyHostThatCannotBeResolved) {
  dns->srv["_minecraft._tcp.root.test"] = {srv(0, 0, ".", 25565)};
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("root.test", 25565, "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Pellux Launcher] SRV Minecraft root.test:25565 -> :25565\n");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "DNS  impossible: Name or service not known");
}

TEST_F(StatusTargetTest, SrvPortAndTargetCarryTheProbe) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":2,"max":8})"))}, closes()));
  dns->hosts["mc.test"] = {"127.0.0.1"};
  dns->srv["_minecraft._tcp.srvonly.test"] = {srv(0, 0, "mc.test.", server.port())};
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("srvonly.test.", 25565, "1.20.4");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 2u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].host, "srvonly.test.");
  EXPECT_EQ(requests[0].port, server.port());
}

TEST_F(StatusTargetTest, ConnectTriesIpv4FirstInOrderAndNamesTheLastAttempt) {
  std::uint16_t port = closed_port();
  dns->hosts["multi.test"] = {"::1", "127.0.0.2", "127.0.0.3"};
  auto stream = connect_with_timeout("multi.test", port);
  ASSERT_FALSE(stream);
  std::string p = std::to_string(port);
  // Refused where the machine has IPv6, unreachable where it has not: either way the last attempt.
  EXPECT_TRUE(stream.error().starts_with("Connexion à multi.test:" + p + " impossible ([::1]:" + p + ": "))
      << stream.error();

  // Both IPv4 addresses listen: the first of them in the resolver's order gets the connection.
  FakeMinecraftServer third(answer(closes(), closes()), "127.0.0.3");
  FakeMinecraftServer second(answer(closes(), closes()), "127.0.0.2", third.port());
  dns->hosts["multi.test"] = {"::1", "127.0.0.3", "127.0.0.2"};
  auto connected = connect_with_timeout("multi.test", third.port());
  ASSERT_TRUE(connected) << connected.error();
  ASSERT_TRUE(legacy_ping(std::move(*connected)).error() == std::string(platform::kEndOfStreamText));
  EXPECT_EQ(third.requests().size(), 1u);
  EXPECT_EQ(second.requests().size(), 0u);
}

TEST_F(StatusTargetTest, NameAndAddressFailuresOfTheConnection) {
  EXPECT_EQ(connect_with_timeout("nowhere.test", 25565).error(), "DNS nowhere.test impossible: Name or service not known");
  dns->hosts["empty.test"] = {};
  EXPECT_EQ(connect_with_timeout("empty.test", 25565).error(), "Aucune adresse trouvée pour empty.test");
}

TEST(SystemResolver, LiteralsStandForThemselvesAndNulBytesNameNothing) {
  auto resolver = platform::make_system_resolver();
  // Without a deadline, and with one (the lookup then runs on a thread of its own).
  for (auto deadline : {platform::kNoLookupDeadline, ProbeClock::now() + std::chrono::seconds(30)}) {
    auto v4 = resolver->addresses("127.0.0.1", 25565, deadline);
    ASSERT_TRUE(v4) << v4.error();
    ASSERT_FALSE(v4->empty());
    EXPECT_EQ(platform::socket_address_text(v4->front()), "127.0.0.1:25565");
    auto v6 = resolver->addresses("::1", 80, deadline);
    ASSERT_TRUE(v6) << v6.error();
    EXPECT_EQ(platform::socket_address_text(v6->front()), "[::1]:80");
    // Cut at the NUL, this would be a plain literal.
    EXPECT_FALSE(resolver->addresses(std::string("127.0.0.1\0.evil.test", 19), 25565, deadline));
    EXPECT_FALSE(platform::make_dns_resolver("127.0.0.1:9")->srv_records(std::string("a\0b", 3), deadline));
  }

  auto target = resolve_status_target("127.0.0.1", 25565);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->connectHost, "127.0.0.1");
}

}  // namespace
}  // namespace pellux::server_status
