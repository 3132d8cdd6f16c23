// The status commands as the page calls them: argument reading and the answers' texts.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "records/codec.hpp"
#include "status_fakes.hpp"

namespace pellux::server_status {
namespace {

using namespace testing;

// Dispatches one call; its answer comes later.
std::future<app::Answer> start(const std::string& name, const std::string& args) {
  // `value()` makes a malformed argument string in a test throw instead of being dispatched.
  app::CommandCall c;
  c.name = name;
  c.args = records::parse_tree(args).value();
  // The promise is shared with the callback, so it lives until the answer arrives, possibly on
  // another thread after `start` has returned.
  auto promise = std::make_shared<std::promise<app::Answer>>();
  auto future = promise->get_future();
  app::dispatch(std::move(c), [promise](const app::Answer& a) { promise->set_value(a); });
  return future;
}

// The answer of a started call: "OK <json>" or "ERR <text>".
std::string answer_of(std::future<app::Answer>& future) {
  // The 30-second bound turns an answer that never comes into a failed comparison instead of a
  // hung test.
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
  app::Answer answer = future.get();
  // The answer is a result: a value is shown as "OK " plus its JSON, an error as "ERR " plus its
  // text.
  return answer ? "OK " + *answer : "ERR " + answer.error();
}

// Dispatches one call and waits for its answer.
std::string call(const std::string& name, const std::string& args) {
  auto future = start(name, args);
  return answer_of(future);
}

// Threads of this process named `name` right now.
std::size_t threads_named(std::string_view name) {
  // Reads each thread's `comm` file under /proc/self/task, so this works only on Linux, where
  // thread names are cut to 15 bytes.
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// A refused connection still answers OK with an offline status. The failure only appears as one
// log line on stderr, which is captured and compared exactly.
TEST(StatusDispatch, DirectStatusOfAClosedPort) {
  std::uint16_t port = closed_port();
  std::string at = "127.0.0.1:" + std::to_string(port);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"127.0.0.1","port":)" + std::to_string(port) + "}"),
            R"(OK {"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Pellux Launcher] Ping serveur épinglé " + at + " impossible: Connexion à " + at + " impossible (" + at +
                ": Connection refused)\n");
}

TEST(StatusDispatch, DirectStatusPortIsOptionalButChecked) {
  // The resolver's table is empty, so every lookup fails and the status is offline. A missing port
  // and a null port are both looked up as 25565.
  auto dns = std::make_shared<FakeResolver>();
  ScopedResolver installed(dns);
  ::testing::internal::CaptureStderr();
  const std::string offline = R"(OK {"online":false,"playersOnline":0,"playersMax":0,"motd":null})";
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"a.test"})"), offline);
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"b.test","port":null})"), offline);
  ::testing::internal::GetCapturedStderr();
  using Call = std::pair<std::string, std::uint16_t>;
  EXPECT_EQ(dns->address_calls(), (std::vector<Call>{{"a.test", 25565}, {"b.test", 25565}}));

  // 70000 does not fit in u16, and a missing host is a missing key. Both are refused while reading
  // arguments.
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"c.test","port":70000})"),
            "ERR invalid args `port` for command `get_direct_server_status`: invalid value: integer `70000`, "
            "expected u16");
  EXPECT_EQ(call("get_direct_server_status", R"({"port":1})"),
            "ERR invalid args `host` for command `get_direct_server_status`: command get_direct_server_status "
            "missing required key host");
  // The resolver still saw only the two earlier calls, so refused arguments never reach a lookup.
  EXPECT_EQ(dns->address_calls().size(), 2u);
}

TEST(StatusDispatch, LiveStatusAsksTheCatalogFirst) {
  // Every test points the services at a closed port: the forced catalog request fails first.
  EXPECT_TRUE(call("get_server_live_status", R"({"profileId":"survie"})").starts_with("ERR Services Pellux indisponibles: "));
  // Without `profileId` the command fails while reading arguments.
  EXPECT_EQ(call("get_server_live_status", "{}"),
            "ERR invalid args `profileId` for command `get_server_live_status`: command get_server_live_status "
            "missing required key profileId");
}

// Starts a direct status call for each of `hosts` at `port`.
std::vector<std::future<app::Answer>> start_direct(const std::vector<std::string>& hosts, std::uint16_t port) {
  // The calls are only started, not awaited, so they all run at the same time.
  std::vector<std::future<app::Answer>> answers;
  for (const std::string& host : hosts) {
    answers.push_back(
        start("get_direct_server_status", R"({"host":")" + host + R"(","port":)" + std::to_string(port) + "}"));
  }
  return answers;
}

// "s0.test" to "s{count - 1}.test", each at 127.0.0.1 in `dns`.
std::vector<std::string> slow_hosts(FakeResolver& dns, int count) {
  // Each host resolves to the loopback, so all probes reach the same fake server under different
  // names.
  std::vector<std::string> hosts;
  for (int i = 0; i < count; ++i) {
    hosts.push_back("s" + std::to_string(i) + ".test");
    dns.hosts[hosts.back()] = {"127.0.0.1"};
  }
  return hosts;
}

// Forty probes go to one trickling server. The loop waits up to 10 s for 32 requests, then 300 ms
// more so any extra would show. Exactly 32 requests and 32 "pellux-probe" threads show the cap.
// The final count of 40 shows the eight queued probes ran later, each still ending offline.
TEST(StatusDispatch, SlowServersHoldAProbeThreadEachOfTheirOwnUntilTheirDeadline) {
  ShortDeadline deadline(std::chrono::milliseconds(1500));
  // 200 bytes at 25 ms each take 5 s, longer than the 1500 ms deadline, so every slow probe ends
  // on the deadline.
  FakeMinecraftServer server(answer(trickle(std::chrono::milliseconds(25)), closes()));
  auto dns = std::make_shared<FakeResolver>();
  std::vector<std::string> hosts = slow_hosts(*dns, 40);
  ScopedResolver installed(dns);
  ::testing::internal::CaptureStderr();
  std::vector<std::future<app::Answer>> answers = start_direct(hosts, server.port());
  for (int i = 0; i < 1000 && server.requests().size() < 32; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 32 probes hold a thread each; the other eight wait in their queue, with no thread and no connection.
  EXPECT_EQ(server.requests().size(), 32u);
  EXPECT_EQ(threads_named("pellux-probe"), 32u);

  for (auto& answer : answers) {
    EXPECT_EQ(answer_of(answer), R"(OK {"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  for (int i = 0; i < 40; ++i) {
    std::string line = "Ping serveur épinglé s" + std::to_string(i) + ".test:" + std::to_string(server.port()) +
                       " impossible: Délai du ping dépassé: pas de réponse complète en 1500 ms";
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(server.requests().size(), 40u);
}

TEST(StatusDispatch, AHealthyServerAnswersWhileThirtySlowOnesAreStillTrickling) {
  // 200 bytes at 25 ms take 5 s against a 4000 ms deadline, so the slow probes cannot finish
  // before it. With only 30 of them, some probe threads stay free for the healthy call.
  ShortDeadline deadline(std::chrono::milliseconds(4000));
  FakeMinecraftServer slow(answer(trickle(std::chrono::milliseconds(25)), closes()));
  FakeMinecraftServer healthy(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  auto dns = std::make_shared<FakeResolver>();
  std::vector<std::string> hosts = slow_hosts(*dns, 30);
  dns->hosts["healthy.test"] = {"127.0.0.1"};
  ScopedResolver installed(dns);
  ::testing::internal::CaptureStderr();
  std::vector<std::future<app::Answer>> slow_answers = start_direct(hosts, slow.port());
  // The healthy call starts only once a slow request has reached the fake, so slow probes are
  // already holding threads.
  for (int i = 0; i < 1000 && slow.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto healthy_answer = start("get_direct_server_status",
                              R"({"host":"healthy.test","port":)" + std::to_string(healthy.port()) + "}");
  // The healthy server's answer arrives with its counts while the slow ones are still pending.
  EXPECT_EQ(answer_of(healthy_answer), R"(OK {"online":true,"playersOnline":3,"playersMax":20,"motd":null})");
  // Within one deadline: not one of the slow probes, all started before, has ended yet.
  for (auto& answer : slow_answers) EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  for (auto& answer : slow_answers) {
    // Each slow probe finally answers offline once its deadline passes.
    EXPECT_EQ(answer_of(answer), R"(OK {"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace pellux::server_status
