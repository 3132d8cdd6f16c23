// The two status command bodies: offline answers with their diagnostic lines, the default port,
// a failing task, and the live command's profile lookup.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/server_status.hpp"
#include "server_profiles/status_commands.hpp"
#include "status_fakes.hpp"

namespace pellux::server_profiles {
namespace {

using namespace testing;

// Each test gets a fresh FakeResolver, held by a ScopedResolver for the test's lifetime. Probes in
// the test resolve names through `dns`, which makes them depend on its hosts and throws settings.
// The test can then read back the lookups from address_calls().
class StatusCommandsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeResolver> dns = std::make_shared<FakeResolver>();
  ScopedResolver installed{dns};
};

// The profile is always "survie". A nullopt server gives a profile with no endpoint. The default
// version 1.20.4 is what the answering-server test expects to see as protocol 765 in the
// handshake.
records::ServerProfile profile_at(std::optional<records::ServerEndpoint> server, std::string version = "1.20.4") {
  records::ServerProfile profile;
  profile.id = "survie";
  profile.minecraftVersion = std::move(version);
  profile.server = std::move(server);
  return profile;
}

// Runs each probe on the calling thread: the answer is there when the body returns.
bool run_here(std::function<void()> task) {
  // Returning true tells the body the task was taken. A runner returning false drops the call
  // instead, as the last test shows.
  task();
  return true;
}

// The body answers through the callback, not a return value, so the answer is caught in an
// optional. If no answer ever came, the test still gets an error result to inspect instead of
// dereferencing an empty optional.
Result<records::ServerLiveStatus> live_status(const std::string& id, const ProfileLookup& find) {
  std::optional<Result<records::ServerLiveStatus>> got;
  get_server_live_status_body(id, find, run_here, [&](Result<records::ServerLiveStatus> s) { got = std::move(s); });
  EXPECT_TRUE(got.has_value());
  return got ? std::move(*got) : fail("no answer");
}

// The direct command has no error channel: without an answer this falls back to a default-built
// status after the failed expectation.
records::DirectServerStatus direct_status(const std::string& host, std::optional<std::uint16_t> port) {
  std::optional<records::DirectServerStatus> got;
  get_direct_server_status_body(host, port, run_here, [&](records::DirectServerStatus s) { got = std::move(s); });
  EXPECT_TRUE(got.has_value());
  return got.value_or(records::DirectServerStatus{});
}

// This lookup knows one profile only. Any other id gets NotFound with the French message plus the
// id, which the missing-profile test compares in full. The profile is copied into the lambda, so
// the lookup owns it.
ProfileLookup finds(records::ServerProfile profile) {
  return [profile](const std::string& id) -> Result<records::ServerProfile> {
    if (id != profile.id) return fail(ErrorKind::NotFound, "Profil serveur introuvable ou clé d'accès manquante: " + id);
    return profile;
  };
}

TEST_F(StatusCommandsTest, LiveStatusOfAnAnsweringServer) {
  // In the legacy-only test the first argument of answer is closes() and the server then records a
  // handshake followed by a legacy ping. So the second argument answers that later exchange. Here
  // only one request arrives, so it is never used.
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  dns->hosts["mc.test"] = {"127.0.0.1"};
  ::testing::internal::CaptureStderr();
  auto status = live_status("survie", finds(profile_at(records::ServerEndpoint{"mc.test", server.port()})));
  // A successful probe writes no diagnostic line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(records::serialize_server_live_status(*status), R"({"online":true,"playersOnline":3,"playersMax":20})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].protocol, 765);
}

// With no endpoint the live command answers offline with zero counts, resolves nothing and logs
// nothing.
TEST_F(StatusCommandsTest, LiveStatusOfAProfileWithoutServerProbesNothing) {
  ::testing::internal::CaptureStderr();
  auto status = live_status("survie", finds(profile_at(std::nullopt)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(records::serialize_server_live_status(*status), R"({"online":false,"playersOnline":0,"playersMax":0})");
  EXPECT_TRUE(dns->address_calls().empty());
}

// The lookup error is the only case where the live command fails instead of answering offline.
TEST_F(StatusCommandsTest, LiveStatusFailsOnlyWhenTheProfileIsMissing) {
  auto status = live_status("ghost", finds(profile_at(std::nullopt)));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Profil serveur introuvable ou clé d'accès manquante: ghost");
}

// mc.test is absent from the fake resolver, so both probes fail on DNS. Each still answers
// offline, not with an error. The live probe logs "Ping serveur", the direct one "Ping serveur
// épinglé", in call order, both naming the default port 25565.
TEST_F(StatusCommandsTest, ProbeFailuresAreOfflineWithALine) {
  ::testing::internal::CaptureStderr();
  auto live = live_status("survie", finds(profile_at(records::ServerEndpoint{"mc.test", std::nullopt})));
  auto direct = direct_status("mc.test", std::nullopt);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(live);
  EXPECT_EQ(records::serialize_server_live_status(*live), R"({"online":false,"playersOnline":0,"playersMax":0})");
  EXPECT_EQ(records::serialize_direct_server_status(direct),
            R"({"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  const std::string why = "DNS mc.test sans A/AAAA et SRV _minecraft._tcp.mc.test introuvable: Domain name not found";
  EXPECT_EQ(log, "[Pellux Launcher] Ping serveur mc.test:25565 impossible: " + why +
                     "\n[Pellux Launcher] Ping serveur épinglé mc.test:25565 impossible: " + why + "\n");
}

// A missing port becomes 25565 for both commands. An explicit 0 is passed through as 0, not
// treated as missing: a.test and b.test are looked up at 25565 and c.test at 0.
TEST_F(StatusCommandsTest, DefaultPortIs25565AndTheGivenOneIsKept) {
  ::testing::internal::CaptureStderr();
  (void)live_status("survie", finds(profile_at(records::ServerEndpoint{"a.test", std::nullopt})));
  (void)direct_status("b.test", std::nullopt);
  (void)direct_status("c.test", std::uint16_t{0});
  ::testing::internal::GetCapturedStderr();
  using Call = std::pair<std::string, std::uint16_t>;
  EXPECT_EQ(dns->address_calls(), (std::vector<Call>{{"a.test", 25565}, {"b.test", 25565}, {"c.test", 0}}));
}

// When the resolver throws, the task itself fails rather than the ping. Each command logs its own
// "Tâche … échouée" line with the exception text and still answers offline. The live result stays
// a success.
TEST_F(StatusCommandsTest, AFailingTaskIsOfflineWithItsOwnLine) {
  dns->throws = true;
  ::testing::internal::CaptureStderr();
  auto live = live_status("survie", finds(profile_at(records::ServerEndpoint{"mc.test", 25565})));
  auto direct = direct_status("mc.test", 25565);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Pellux Launcher] Tâche ping serveur échouée: résolveur en panne\n"
            "[Pellux Launcher] Tâche ping serveur épinglé échouée: résolveur en panne\n");
  ASSERT_TRUE(live);
  EXPECT_FALSE(live->online);
  EXPECT_FALSE(direct.online);
}

// The first exchange closes, so the probe falls back to the legacy ping. The counts come from it
// (0 of 20), and motd stays null. Protocol -1 is what the direct command sends, having no profile
// version.
TEST_F(StatusCommandsTest, DirectStatusOfALegacyOnlyServerKeepsMotdNull) {
  FakeMinecraftServer server(answer(closes(), Reply{legacy_reply(legacy_text(u"0", u"20"))}));
  dns->hosts["old.test"] = {"127.0.0.1"};
  auto status = direct_status("old.test", server.port());
  EXPECT_EQ(records::serialize_direct_server_status(status),
            R"({"online":true,"playersOnline":0,"playersMax":20,"motd":null})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].protocol, -1);
  EXPECT_TRUE(requests[1].legacy);
}

// The 300 ms deadline covers the whole probe. Each trickled byte arrives on time, yet the full
// reply would need 200 × 25 ms = 5 s. The probe therefore fails with the deadline message, answers
// offline and starts no legacy fallback.
TEST_F(StatusCommandsTest, ATricklingServerReadsOfflineOnceTheProbesDeadlineHasPassed) {
  ShortDeadline deadline(std::chrono::milliseconds(300));
  // 200 bytes 25 ms apart: every read is on time, the reply would take 5 s per exchange.
  FakeMinecraftServer server(answer(trickle(std::chrono::milliseconds(25)), closes()));
  dns->hosts["slow.test"] = {"127.0.0.1"};
  ::testing::internal::CaptureStderr();
  auto status = direct_status("slow.test", server.port());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Pellux Launcher] Ping serveur épinglé slow.test:" + std::to_string(server.port()) +
                " impossible: Délai du ping dépassé: pas de réponse complète en 300 ms (connexion, handshake et "
                "réponse).\n");
  EXPECT_EQ(records::serialize_direct_server_status(status),
            R"({"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  // The deadline ends the whole probe: no exchange starts after it.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(StatusCommandsTest, CallsForAServerWhoseProbeIsRunningWaitForItsAnswer) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  dns->hosts["mc.test"] = {"127.0.0.1"};
  std::vector<std::function<void()>> started;
  ProbeRunner later = [&](std::function<void()> task) {
    started.push_back(std::move(task));
    return true;
  };
  std::vector<std::string> answers;
  auto keep = [&](records::DirectServerStatus s) { answers.push_back(records::serialize_direct_server_status(s)); };
  // Three calls for the same host and port share one probe: only the first hands a task to the
  // runner.
  for (int i = 0; i < 3; ++i) get_direct_server_status_body("mc.test", server.port(), later, keep);
  // A different port is a different server, so it gets a second task, and its answer is offline.
  get_direct_server_status_body("mc.test", closed_port(), later, keep);  // another server: its own probe
  ASSERT_EQ(started.size(), 2u);
  ::testing::internal::CaptureStderr();
  for (auto& task : started) task();
  ::testing::internal::GetCapturedStderr();
  const std::string online = R"({"online":true,"playersOnline":3,"playersMax":20,"motd":null})";
  EXPECT_EQ(answers, (std::vector<std::string>{online, online, online,
                                               R"({"online":false,"playersOnline":0,"playersMax":0,"motd":null})"}));
  // Four answers came from two tasks, and the answering server saw a single request.
  EXPECT_EQ(server.requests().size(), 1u);

  // Once that probe has answered, the next call starts a new one.
  get_direct_server_status_body("mc.test", server.port(), later, keep);
  // The finished probe no longer collects callers, so this call started a third task.
  ASSERT_EQ(started.size(), 3u);
  started.back()();
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(StatusCommandsTest, AProbeDroppedUnrunDropsTheCallsWaitingForIt) {
  auto answered = std::make_shared<int>(0);
  // A runner that refuses the task must leave the callback uncalled and unretained, and must free
  // the server's slot.
  ProbeRunner refuses = [](std::function<void()>) { return false; };
  get_direct_server_status_body("mc.test", 1, refuses, [answered](records::DirectServerStatus) { ++*answered; });
  EXPECT_EQ(*answered, 0);
  EXPECT_EQ(answered.use_count(), 1);  // nothing keeps the call
  // The server is free again: a later call starts its own probe.
  int runs = 0;
  ProbeRunner counts = [&](std::function<void()> task) {
    ++runs;
    task();
    return true;
  };
  ::testing::internal::CaptureStderr();
  get_direct_server_status_body("mc.test", 1, counts, [](records::DirectServerStatus) {});
  ::testing::internal::GetCapturedStderr();
  // The earlier refused call left no probe in progress, so this call ran its own task.
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace pellux::server_profiles
