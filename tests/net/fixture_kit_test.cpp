// The kit's own promises that the network suites do not already show.
#include <gtest/gtest.h>

#include <thread>

#include "net/http.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {
namespace {

// A trailing "*" route matches nested paths, a method mismatch gives 404, and a gated route holds
// its handler, counted in in_flight, until the gate opens. The log keeps the query raw, while
// param decodes '+' to a space and %21 to '!'. For the repeated key q it gives the first value. A
// key without '=' gives an empty value, and an absent key gives nullopt.
TEST(FixtureKit, RoutesGatesAndQueries) {
  FixtureServer server;
  server.route("GET", "/files/*", Reply::text("any file"));
  server.route("GET", "/files/special", Reply::text("special"));  // later routes win
  auto gate = std::make_shared<Gate>();
  server.route("POST", "/held", Reply::text("released").with_gate(gate));

  EXPECT_EQ(net::http_get_text(server.url("/files/a/b")).value(), "any file");
  EXPECT_EQ(net::http_get_text(server.url("/files/special")).value(), "special");
  EXPECT_EQ(net::send({"POST", server.url("/files/a")}).value().status, 404);  // method must match

  std::optional<Result<net::Response>> held;
  std::thread client([&] { held = net::send({"POST", server.url("/held?q=a+b%21&q=2&empty")}); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  EXPECT_EQ(server.in_flight(), 1);
  EXPECT_FALSE(held.has_value());
  gate->open();
  client.join();
  ASSERT_TRUE(held && *held);
  EXPECT_EQ((*held)->body, "released");
  EXPECT_EQ(server.in_flight(), 0);

  LoggedRequest last = server.log().back();
  EXPECT_EQ(last.path, "/held");
  EXPECT_EQ(last.query, "q=a+b%21&q=2&empty");
  EXPECT_EQ(last.param("q"), "a b!");
  EXPECT_EQ(last.param("empty"), "");
  EXPECT_FALSE(last.param("none").has_value());
  EXPECT_GT(last.client_port, 0);
}

// stop must end both a handler held at a gate and one stalled with no gate; the clients' results
// are ignored.
TEST(FixtureKit, StopWakesHeldAndStalledHandlers) {
  auto server = std::make_unique<FixtureServer>();
  auto gate = std::make_shared<Gate>();
  server->route("GET", "/held", Reply::text("x").with_gate(gate));
  server->route("GET", "/stall", Reply::stall());
  std::thread a([&] { (void)net::http_get_text(server->url("/held")); });
  std::thread b([&] { (void)net::http_get_text(server->url("/stall")); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  while (server->in_flight() < 2) std::this_thread::yield();
  server->stop();  // returns only once both handlers have ended
  EXPECT_EQ(server->in_flight(), 0);
  a.join();
  b.join();
}

}  // namespace
}  // namespace pellux::testing
