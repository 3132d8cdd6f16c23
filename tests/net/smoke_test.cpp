/*
 * Sends one GET carrying two custom headers to a fixture server, checks the reply's status and
 * body, checks that the server logged exactly one request, then prints the headers that request
 * carried.
 */
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "support/fixture_server.hpp"

using namespace pellux;
using pellux::testing::FixtureServer;
using pellux::testing::Reply;

TEST(NetSmoke, Get) {
  FixtureServer server;
  server.route("GET", "/a", Reply::text("hello"));
  net::Request r;
  r.url = server.url("/a");
  r.headers.push_back({"X-B", "2"});
  r.headers.push_back({"X-A", "1"});
  auto res = net::send(r);
  ASSERT_TRUE(res) << res.error();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "hello");
  auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  for (auto& [k, v] : log[0].headers) std::cerr << k << ": " << v << "\n";
}
