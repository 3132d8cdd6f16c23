// The status commands as the page calls them: argument reading and the answers' texts.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "records/codec.hpp"
#include "status_fakes.hpp"

namespace pellux::server_profiles {
namespace {

using namespace testing;

// Dispatches one call and waits for its answer: "OK <json>" or "ERR <text>".
std::string call(const std::string& name, const std::string& args) {
  // Builds the command from JSON text and dispatches it. A shared promise, kept alive by the
  // callback, carries the answer back to this thread's future. The 30 s wait keeps a call that
  // never answers from hanging the test.
  app::CommandCall c;
  c.name = name;
  c.args = records::parse_tree(args).value();
  auto promise = std::make_shared<std::promise<app::Answer>>();
  auto future = promise->get_future();
  app::dispatch(std::move(c), [promise](const app::Answer& a) { promise->set_value(a); });
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
  app::Answer answer = future.get();
  return answer ? "OK " + *answer : "ERR " + answer.error();
}

// A refused connection is an offline answer, not an ERR, plus one log line naming the address and
// the system error.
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

// A missing or null port both mean 25565. An out-of-range port or a missing host fails at argument
// reading with the shown ERR text, before any lookup.
TEST(StatusDispatch, DirectStatusPortIsOptionalButChecked) {
  auto dns = std::make_shared<FakeResolver>();
  ScopedResolver installed(dns);
  ::testing::internal::CaptureStderr();
  const std::string offline = R"(OK {"online":false,"playersOnline":0,"playersMax":0,"motd":null})";
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"a.test"})"), offline);
  EXPECT_EQ(call("get_direct_server_status", R"({"host":"b.test","port":null})"), offline);
  ::testing::internal::GetCapturedStderr();
  using Call = std::pair<std::string, std::uint16_t>;
  EXPECT_EQ(dns->address_calls(), (std::vector<Call>{{"a.test", 25565}, {"b.test", 25565}}));

  EXPECT_EQ(call("get_direct_server_status", R"({"host":"c.test","port":70000})"),
            "ERR invalid args `port` for command `get_direct_server_status`: invalid value: integer `70000`, "
            "expected u16");
  EXPECT_EQ(call("get_direct_server_status", R"({"port":1})"),
            "ERR invalid args `host` for command `get_direct_server_status`: command get_direct_server_status "
            "missing required key host");
  // Only the two valid calls reached the resolver: the rejected ones never probed.
  EXPECT_EQ(dns->address_calls().size(), 2u);
}

// The live command fetches the catalog before probing. With the services unreachable it fails with
// that error rather than answering offline, and it rejects a missing profileId at argument
// reading.
TEST(StatusDispatch, LiveStatusAsksTheCatalogFirst) {
  // Every test points the services at a closed port: the forced catalog request fails first.
  EXPECT_TRUE(call("get_server_live_status", R"({"profileId":"survie"})").starts_with("ERR Services Pellux indisponibles: "));
  EXPECT_EQ(call("get_server_live_status", "{}"),
            "ERR invalid args `profileId` for command `get_server_live_status`: command get_server_live_status "
            "missing required key profileId");
}

}  // namespace
}  // namespace pellux::server_profiles
