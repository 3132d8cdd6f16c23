// The probe against fake Minecraft servers on 127.0.0.1: well-formed answers, the fall-back to
// the legacy exchange, every malformed answer, time-outs and closed ports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_status/server_ping.hpp"
#include "status_fakes.hpp"

namespace pellux::server_status {
namespace {

using namespace testing;

// The platform's end-of-stream error text; the tables below expect it verbatim whenever the peer
// closes before a whole answer has arrived.
constexpr std::string_view kEnd = platform::kEndOfStreamText;

// Both address fields hold the loopback literal; the second field is the host name the handshake
// carries, as HandshakeCarriesTheGivenHostAndPort shows.
StatusTarget local_target(std::uint16_t port) { return StatusTarget{"127.0.0.1", "127.0.0.1", port}; }

// Flattens the fake server's log to one number per connection, in arrival order, so a test can
// check the whole fall-back sequence at once: {765, -1, 0xFE} means three connections.
std::vector<std::int32_t> protocols_of(const std::vector<SeenRequest>& requests) {
  std::vector<std::int32_t> out;
  // A legacy request leaves `protocol` at 0 in the fake, so 0xFE stands in the vector for the
  // legacy exchange.
  for (const SeenRequest& r : requests) out.push_back(r.legacy ? 0xFE : r.protocol);
  return out;
}

// The fake answers modern requests with counts 3 of 20. Exactly one connection must be made, and
// its handshake must carry the version's protocol number and the target's host and port.
TEST(Probe, KnownVersionNeedsOneHandshakeWithItsNumber) {
  for (auto [version, protocol] : {std::pair{"1.20.4", 765}, std::pair{"1.20.1", 763}}) {
    // A fresh server for each pair, so `requests()` holds only this probe's connections.
    FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
    auto status = direct_server_status("127.0.0.1", server.port(), version);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->playersOnline, 3u);
    EXPECT_EQ(status->playersMax, 20u);
    auto requests = server.requests();
    // A single request shows that no fall-back exchange runs once the first one succeeds.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].protocol, protocol);
    EXPECT_EQ(requests[0].host, "127.0.0.1");
    EXPECT_EQ(requests[0].port, server.port());
  }
}

// An empty or unlisted version has no protocol number, so the probe starts with -1. The fake
// closes modern connections without a word, which sends the probe on to the legacy exchange that
// answers 7 of 50.
TEST(Probe, UnknownVersionTriesMinusOneThenLegacy) {
  for (const char* version : {"", "1.8.9"}) {
    FakeMinecraftServer server(answer(closes(), Reply{legacy_reply(legacy_text(u"7", u"50"))}));
    auto status = direct_server_status("127.0.0.1", server.port(), version);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->playersOnline, 7u);
    EXPECT_EQ(status->playersMax, 50u);
    EXPECT_EQ(protocols_of(server.requests()), (std::vector<std::int32_t>{-1, 0xFE})) << version;
  }
}

// A listed version whose modern exchanges both end on a closed connection: the probe tries 765,
// then -1, then legacy. The legacy text here is the older form, with the counts after section
// signs, so "Vieux§3§20" gives 3 online.
TEST(Probe, KnownVersionFallsBackThroughAllThreeExchanges) {
  FakeMinecraftServer server(answer(closes(), Reply{legacy_reply(u"Vieux\u00A73\u00A720")}));
  auto status = direct_server_status("127.0.0.1", server.port(), "1.20.4");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 3u);
  EXPECT_EQ(protocols_of(server.requests()), (std::vector<std::int32_t>{765, -1, 0xFE}));
}

TEST(Probe, SecondHandshakeCanSucceed) {
  // Only the -1 handshake gets an answer, so the probe stops after its second connection and never
  // reaches the legacy exchange.
  Script script = [](const SeenRequest& r) {
    return r.protocol == -1 ? Reply{status_reply(players_json(R"({"online":1,"max":2})"))} : closes();
  };
  FakeMinecraftServer server(script);
  auto status = direct_server_status("127.0.0.1", server.port(), "1.21.4");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersMax, 2u);
  // 769 is the number that 1.21.4 is expected to map to.
  EXPECT_EQ(protocols_of(server.requests()), (std::vector<std::int32_t>{769, -1}));
}

// The modern answers are cut-off JSON, and the legacy answer begins with 0xFE, which the
// LegacyPing table maps to the not-supported text. The probe reports only that last failure, not
// the JSON error.
TEST(Probe, OnlyTheLegacyFailureIsReported) {
  FakeMinecraftServer server(answer(Reply{status_reply("{")}, Reply{"\xFE"}));
  auto status = direct_server_status("127.0.0.1", server.port(), "1.20.4");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Le serveur ne supporte pas le ping legacy.");
}

// Each row pairs the JSON with the expected counts. Only whole, non-negative numbers count: 2.5,
// 2.0, -1, 1e2, a string or null give 0. A number that fits in 64 bits keeps its low 32 bits, so
// 4294967297 gives 1 and 2^64-1 gives 4294967295. A larger number gives 0. With a duplicate key,
// the last "players" wins.
TEST(StatusPing, CountsAreNonNegativeWholeNumbersOnly) {
  struct Row {
    std::string json;
    std::uint32_t online;
    std::uint32_t max;
  };
  const std::vector<Row> rows = {
      {players_json(R"({"online":3,"max":20})"), 3, 20},
      {R"({"version":{"name":"x","protocol":1},"description":""})", 0, 0},  // no players
      {players_json(R"({"online":2.5,"max":2.0})"), 0, 0},
      {players_json(R"({"online":-1,"max":1e2})"), 0, 0},
      {players_json(R"({"online":"3","max":null})"), 0, 0},
      {players_json(R"({"online":4294967297,"max":18446744073709551615})"), 1, 4294967295u},
      {players_json(R"({"online":18446744073709551616,"max":20})"), 0, 20},
      {players_json(R"({"max":20})"), 0, 20},
      {players_json("[3,20]"), 0, 0},
      {"[1,2]", 0, 0},
      {R"({"players":{"online":1},"players":{"online":5,"max":6}})", 5, 6},
  };
  // `status_ping` with 765 makes one modern exchange and no fall-back, so each row's answer is
  // read exactly once.
  for (const Row& row : rows) {
    FakeMinecraftServer server(answer(Reply{status_reply(row.json)}, closes()));
    auto status = status_ping(local_target(server.port()), 765);
    ASSERT_TRUE(status) << row.json << ": " << status.error();
    // A parsed answer marks the server online even when no counts can be read.
    EXPECT_TRUE(status->online);
    EXPECT_EQ(status->playersOnline, row.online) << row.json;
    EXPECT_EQ(status->playersMax, row.max) << row.json;
  }
}

// A frame length of 0, a negative one or one above 2,000,000 is rejected. An HTTP answer is read
// as frame length 72 ('H') and then packet id 84 ('T'). A JSON length of 0 gets the same text as
// an oversized one.
TEST(StatusPing, EachMalformedAnswerHasItsText) {
  struct Row {
    const char* name;
    Reply reply;
    std::string text;  // exact, or the beginning when it ends with ": "
  };
  const std::string json = players_json(R"({"online":1,"max":2})");
  const std::vector<Row> rows = {
      {"frame length 0", Reply{varint(0)}, "Réponse status Minecraft invalide."},
      {"frame length 2,000,001", Reply{varint(2'000'001)}, "Réponse status Minecraft invalide."},
      {"negative frame length", Reply{varint(-1)}, "Réponse status Minecraft invalide."},
      {"packet id 1", Reply{varint(10) + varint(1)}, "Packet status inattendu: 1"},
      {"an HTTP answer", Reply{"HTTP/1.1 400 Bad Request\r\n\r\n"}, "Packet status inattendu: 84"},
      {"JSON length 0", Reply{varint(1) + varint(0) + varint(0)}, "Réponse status Minecraft trop grande."},
      {"JSON length 2,000,001", Reply{varint(6) + varint(0) + varint(2'000'001)},
       "Réponse status Minecraft trop grande."},
      {"six-byte VarInt", Reply{"\xFF\xFF\xFF\xFF\xFF\x01"}, "VarInt Minecraft invalide."},
      {"bad JSON", Reply{status_reply("{\"players\":")}, "JSON status Minecraft invalide: "},
      {"JSON cut short", Reply{status_reply(json).substr(0, 20)}, std::string(kEnd)},
      {"no answer at all", closes(), std::string(kEnd)},
  };
  // The modern reply is the row's bytes; the legacy reply is never reached because `status_ping`
  // makes no fall-back.
  for (const Row& row : rows) {
    FakeMinecraftServer server(answer(row.reply, closes()));
    auto status = status_ping(local_target(server.port()), 765);
    ASSERT_FALSE(status) << row.name;
    // A prefix row also requires some detail after the prefix, taken from the JSON parser's own
    // message.
    if (row.text.ends_with(": ")) {
      EXPECT_TRUE(status.error().starts_with(row.text)) << row.name << ": " << status.error();
      EXPECT_GT(status.error().size(), row.text.size()) << row.name;
    } else {
      EXPECT_EQ(status.error(), row.text) << row.name;
    }
  }
}

// The first server sends five extra bytes after the JSON. Success shows the probe reads only the
// announced length. The second sends one byte per millisecond, so the probe must keep reading
// across many partial receives without its read time-out firing.
TEST(StatusPing, JsonTextIsFollowedByNothingReadAndSlowBytesAreWaitedFor) {
  std::string reply = status_reply(players_json(R"({"online":4,"max":9})"));
  FakeMinecraftServer trailing(answer(Reply{reply + "reste"}, closes()));
  auto status = status_ping(local_target(trailing.port()), 765);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 4u);

  ShortTimeouts timeouts;  // each pause stays well below the read time-out
  // The fields are bytes, not silent, and a 1 ms pause between bytes.
  Reply trickle{reply, false, std::chrono::milliseconds(1)};
  FakeMinecraftServer trickling(answer(trickle, closes()));
  status = status_ping(local_target(trickling.port()), 765);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersMax, 9u);
}

// The handshake must carry the target's second field exactly, trailing dot included, and the
// protocol as given (-1). The port is replaced with the fake's. An empty JSON object is accepted.
TEST(StatusPing, HandshakeCarriesTheGivenHostAndPort) {
  FakeMinecraftServer server(answer(Reply{status_reply("{}")}, closes()));
  StatusTarget target{"127.0.0.1", "play.exemple.fr.", 25565};
  target.port = server.port();
  ASSERT_TRUE(status_ping(target, -1));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].host, "play.exemple.fr.");
  EXPECT_EQ(requests[0].protocol, -1);
  EXPECT_EQ(requests[0].port, server.port());
}

// `legacy_ping` runs on a stream that is already connected, so only the fake's legacy reply is
// used. A length of 0 or of 0x8000 is invalid. The 8-byte cut keeps the header and part of the
// text. A single section sign leaves no counts to read.
TEST(LegacyPing, EachMalformedAnswerHasItsText) {
  struct Row {
    const char* name;
    Reply reply;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"first byte 0xFE", Reply{"\xFE\x00\x01"}, "Le serveur ne supporte pas le ping legacy."},
      {"length 0", Reply{std::string("\xFF\x00\x00", 3)}, "Réponse legacy invalide."},
      {"length 0x8000", Reply{std::string("\xFF\x80\x00", 3)}, "Réponse legacy invalide."},
      {"text cut short", Reply{legacy_reply(u"Un\u00A73\u00A720").substr(0, 8)}, std::string(kEnd)},
      {"one section sign", Reply{legacy_reply(u"Un serveur\u00A720")}, "Réponse legacy Minecraft illisible."},
      {"nothing", closes(), std::string(kEnd)},
  };
  for (const Row& row : rows) {
    FakeMinecraftServer server(answer(closes(), row.reply));
    // A failed connection here is a setup fault, so the test stops rather than checking error
    // text.
    auto stream = connect_with_timeout("127.0.0.1", server.port());
    ASSERT_TRUE(stream) << stream.error();
    auto status = legacy_ping(std::move(*stream));
    ASSERT_FALSE(status) << row.name;
    EXPECT_EQ(status.error(), row.text) << row.name;
  }
}

// The head "§1\0127\01.4.2\0" is 13 UTF-16 units and the tail "\012\034" is 6. Padding with 32748
// 'x' brings the text to 32767, the largest length that the 0x8000 row shows is still accepted. An
// empty version makes the probe try -1 first, then legacy.
TEST(LegacyPing, LongestTextIsRead) {
  std::u16string text = std::u16string(u"\u00A71") + u'\0' + u"127" + u'\0' + u"1.4.2" + u'\0';
  std::u16string tail = std::u16string(1, u'\0') + u"12" + u'\0' + u"34";
  text += std::u16string(32'767 - text.size() - tail.size(), u'x') + tail;
  FakeMinecraftServer server(answer(closes(), Reply{legacy_reply(text)}));
  auto status = direct_server_status("127.0.0.1", server.port(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 12u);
  EXPECT_EQ(status->playersMax, 34u);
}

// Nothing listens, so all three attempts are refused. The error names the address and wraps the
// system's refusal text.
TEST(ProbeFailure, ClosedPortIsRefusedOnEveryExchange) {
  std::uint16_t port = closed_port();
  auto status = direct_server_status("127.0.0.1", port, "1.20.4");
  ASSERT_FALSE(status);
  std::string at = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(status.error(), "Connexion à " + at + " impossible (" + at + ": Connection refused)");
}

// Both replies keep the connection open and stay silent, so each of the three exchanges ends on
// the shortened read time-out. The error is the system's text for a receive that timed out.
TEST(ProbeFailure, SilentServerEndsOnTheReadTimeOut) {
  ShortTimeouts timeouts;
  FakeMinecraftServer server(answer(Reply{"", true}, Reply{"", true}));
  auto status = direct_server_status("127.0.0.1", server.port(), "1.20.4");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Resource temporarily unavailable");
  EXPECT_EQ(protocols_of(server.requests()), (std::vector<std::int32_t>{765, -1, 0xFE}));
}

// With a backlog of 0 and no accept, a single queued connection fills the listener.
TEST(ProbeFailure, FullBacklogEndsOnTheConnectTimeOut) {
  ShortTimeouts timeouts;
  // Never accepts: once its queue holds one connection, the next ones wait for nothing.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 is left in `sin_port`, so bind lets the system choose a free port, which getsockname
  // then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  std::uint16_t port = ntohs(addr.sin_port);
  // The filler has its own one-second limit and stays open until the end of the test, which keeps
  // the queue full.
  auto filler = platform::tcp_connect(*platform::parse_socket_address("127.0.0.1", port), std::chrono::seconds(1));
  ASSERT_TRUE(filler) << filler.error();

  // This connect cannot complete, so it ends on the shortened connect time-out and not on a
  // refusal.
  auto stream = connect_with_timeout("127.0.0.1", port);
  ASSERT_FALSE(stream);
  std::string at = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(stream.error(), "Connexion à " + at + " impossible (" + at + ": Connection timed out)");
  ::close(listener);
}

TEST(ProbeFailure, FailingProbesLeaveNoDescriptorOpen) {
  ShortTimeouts timeouts;
  // The count is taken before any fake server exists, so the servers' own sockets are not part of
  // it.
  std::size_t before = open_descriptors();
  {
    // Both fakes are destroyed at the end of the block, closing their listeners and eventfds
    // before the second count.
    FakeMinecraftServer garbage(answer(Reply{"HTTP/1.1 400"}, Reply{"HTTP/1.1 400"}));
    FakeMinecraftServer silent(answer(Reply{"", true}, Reply{"", true}));
    EXPECT_FALSE(direct_server_status("127.0.0.1", garbage.port(), "1.20.4"));
    EXPECT_FALSE(direct_server_status("127.0.0.1", silent.port(), "1.20.4"));
    EXPECT_FALSE(direct_server_status("127.0.0.1", closed_port(), ""));
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace pellux::server_status
