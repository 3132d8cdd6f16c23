// The update check: the version rule, the descriptor's reading and the request to the services host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/codec.hpp"
#include "support/fixture_server.hpp"
#include "updater/check.hpp"
#include "updater/version.hpp"

namespace pellux::updater {
namespace {

using testing::FixtureServer;
using testing::Reply;
using testing::ScopedServiceUrl;

TEST(VersionRule, ComparesAgainstTheRunningVersion) {
  struct Case {
    std::string candidate;
    // Expected result of parse_version_parts; an empty or all-invalid candidate still yields one
    // part, {0}.
    std::vector<std::uint64_t> parts;
    // Whether is_newer_version offers the candidate against the running version 1.1.3.
    bool offer;
  } cases[] = {
      {"1.1.4", {1, 1, 4}, true},
      {"1.2", {1, 2}, true},
      {"v1.2", {1, 2}, true},
      {"vv2.0.0", {2, 0, 0}, true},
      {"  v1.1.4  ", {1, 1, 4}, true},
      {"1.10.0", {1, 10, 0}, true},
      {"1.1.4-beta", {1, 1, 4}, true},
      {"1.1.3", {1, 1, 3}, false},
      {"1.1.3-beta", {1, 1, 3}, false},
      {"1.1.3.9", {1, 1, 3}, false},
      {"1.1", {1, 1}, false},
      {"V2.0.0", {0, 0, 0}, false},
      {"1.1.x", {1, 1, 0}, false},
      {"1..4", {1, 0, 4}, false},
      {"", {0}, false},
      {"1.1.99999999999999999999", {1, 1, 0}, false},
      {"18446744073709551615", {18446744073709551615u}, true},
      {"18446744073709551616", {0}, false},
      {"1.1.+3", {1, 1, 0}, false},  // a sign is no digit
      {"\u00a01.2\u3000", {1, 2}, true},
      {"1. 2", {1, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_version_parts(c.candidate), c.parts) << c.candidate;
    EXPECT_EQ(is_newer_version(c.candidate, "1.1.3"), c.offer) << c.candidate;
  }
  // {2^64−1} against {2^64−1, 0, 0} is not newer, so trailing zero parts compare as equal rather
  // than as longer.
  EXPECT_FALSE(is_newer_version("18446744073709551615", "18446744073709551615.0.0"));
}

// A body is valid only as one JSON object with string version, url and signature. Notes may be
// absent but, when present, must be a string, so null or a number is refused. Unknown keys of any
// type are accepted, while a duplicate key, trailing text or a second object is refused. Every
// refusal gives the same error text.
TEST(LatestFile, ReadsTheDescriptorStrictly) {
  struct Case {
    std::string body;
    bool valid;
  } cases[] = {
      {R"({"version":"1.2","url":"u","signature":"s"})", true},
      {R"( {"signature":"s","notes":"n","url":"u","version":"1.2"} )" "\n", true},
      {R"({"version":"1.2","url":"u","signature":"s","a":null,"b":3,"c":[1,{"x":2}],"d":{"e":"f"},"g":true,"h":"i"})", true},
      {R"({"version":"1.2","version":"1.3","url":"u","signature":"s"})", false},
      {R"({"version":"1.2","url":"u","signature":"s","notes":null})", false},
      {R"({"version":"1.2","url":"u","signature":"s","notes":3})", false},
      {R"({"version":"1.2","url":"u","signature":"s"} x)", false},
      {R"({"version":"1.2","url":"u","signature":"s"}{})", false},
      {R"({"version":"1.2","signature":"s"})", false},
      {R"({"version":1.2,"url":"u","signature":"s"})", false},
      {"", false},
      {"null", false},
  };
  for (const Case& c : cases) {
    auto latest = parse_latest_file(c.body);
    EXPECT_EQ(latest.ok(), c.valid) << c.body;
    if (!latest) {
      EXPECT_EQ(latest.error(), "error decoding response body") << c.body;
    }
  }
}

// Each test points the Services URL at its own fixture server and asks as if version 1.1.3 were
// running.
class UpdateCheck : public ::testing::Test {
 protected:
  void serve(Reply reply) { server_.route("GET", "/updates/linux/latest.json", std::move(reply)); }
  // Flattens the result to one comparable string: "OK null" when nothing newer is offered, "OK "
  // plus the serialized offer otherwise, or "ERR " plus the error.
  std::string check() {
    auto offer = check_launcher_update("1.1.3");
    if (!offer) return "ERR " + offer.error();
    return "OK " + records::serialize_launcher_update_info(*offer);
  }

  FixtureServer server_;
  // Declared after server_ so that base_url() is ready when it is built, and torn down first,
  // restoring the URL before the server stops.
  ScopedServiceUrl services_{net::Service::Services, server_.base_url()};
};

// Per the cases, the offer keeps the version text as served (" v1.2 " stays padded) and keeps
// non-blank notes untrimmed. Notes made only of blanks become the default text, and extra keys are
// left out of the serialized offer.
TEST_F(UpdateCheck, AnswersTheOfferOrNull) {
  struct Case {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({"version":"1.1.3","url":"u","signature":"s"})", "OK null"},
      {R"({"version":"v1.1.3","notes":"x","url":"u","signature":"s"})", "OK null"},
      {R"({"version":" v1.2 ","url":"u","signature":"s"})",
       R"(OK {"version":" v1.2 ","notes":"Une nouvelle version de Pellux Launcher est disponible.","url":"u","signature":"s"})"},
      {R"({"version":"1.2","notes":" \n\t ","url":"u","signature":"s"})",
       R"(OK {"version":"1.2","notes":"Une nouvelle version de Pellux Launcher est disponible.","url":"u","signature":"s"})"},
      {R"({"notes":" Corrections ","version":"1.2","url":"https://x/a.run","signature":"s","extra":[1]})",
       R"(OK {"version":"1.2","notes":" Corrections ","url":"https://x/a.run","signature":"s"})"},
      // Invalid even when the version is older: the descriptor is read before the comparison.
      {R"({"version":"1.0","signature":"s"})", "ERR latest.json invalide: error decoding response body"},
      {R"({"version":"2.0","url":"u","signature":"s","notes":null})",
       "ERR latest.json invalide: error decoding response body"},
  };
  for (const Case& c : cases) {
    serve(Reply::json_text(c.body));
    EXPECT_EQ(check(), c.answer) << c.body;
  }
  // One request each, with its one header: no User-Agent, no Accept.
  auto log = server_.log();
  // One logged request per case: each check fetches the descriptor anew.
  ASSERT_EQ(log.size(), std::size(cases));
  EXPECT_EQ(log[0].header("Cache-Control"), "no-cache");
  EXPECT_FALSE(log[0].has_header("User-Agent"));
  EXPECT_FALSE(log[0].has_header("Accept"));
}

TEST_F(UpdateCheck, ReportsStatusAndTransportFailures) {
  serve(Reply::status_only(404, "absent"));
  // The reason phrase comes from the status code, not from the server: "absent" is not shown, and
  // an unknown code such as 599 gets "<unknown status code>".
  EXPECT_EQ(check(), "ERR Serveur de mise à jour: HTTP 404 Not Found");
  serve(Reply::status_only(599));
  EXPECT_EQ(check(), "ERR Serveur de mise à jour: HTTP 599 <unknown status code>");
  // The descriptor is a few hundred bytes: past 1 MiB, announced or counted, it is no descriptor.
  for (bool chunked : {false, true}) {
    // One byte over the 1 MiB limit (1048577 bytes): refused first through the announced length,
    // then, when chunked, by counting what arrives.
    Reply huge = Reply::huge(1024 * 1024 + 1);
    huge.chunked = chunked;
    serve(huge);
    EXPECT_EQ(check(), "ERR Vérification de mise à jour impossible: Réponse trop volumineuse (plus de 1048576 octets) — " +
                           server_.url("/updates/linux/latest.json"));
    // Bounds how much the server got to send, so an oversized reply is not read to its end.
    EXPECT_LT(huge.sent->load(), 8u << 20);
  }

  // A port with nothing listening gives a transport failure; only the prefix is checked.
  ScopedServiceUrl closed(net::Service::Services, "http://127.0.0.1:" + std::to_string(testing::closed_port()));
  std::string answer = check();
  EXPECT_TRUE(answer.starts_with("ERR Vérification de mise à jour impossible: ")) << answer;
}

TEST(UpdateCheckHttps, ReadsTheDescriptorOverTls) {
  testing::trust_test_ca();
  FixtureServer server(FixtureServer::Scheme::Https);
  ScopedServiceUrl services(net::Service::Services, server.base_url());
  server.route("GET", "/updates/linux/latest.json", Reply::json_text(R"({"version":"1.2","url":"u","signature":"s"})"));
  auto offer = check_launcher_update("1.1.3");
  ASSERT_TRUE(offer.ok()) << offer.error();
  // The result wraps an optional: ok() means the check succeeded, has_value() that a newer version
  // was offered.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "1.2");
}

}  // namespace
}  // namespace pellux::updater
