// The action request: how replies are judged, what goes out (body, headers, order), the session
// lookup, redirects, time limits, the realtime address and the diagnostic lines.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http.hpp"
#include "social/client.hpp"
#include "social_fixture.hpp"

namespace pellux::social {
namespace {

using pellux::testing::FixtureServer;
using pellux::testing::Reply;

using TransportTest = SocialTest;

// Starts from a JSON-text reply and then overwrites the status, so any status can be paired with
// any body, including bodies that are not JSON at all.
Reply raw_reply(int status, std::string body) {
  Reply reply = Reply::json_text(std::move(body));
  reply.status = status;
  return reply;
}

// Each case overrides the "probe" action with one raw reply and checks either the returned data or
// the exact error text. Traced from the cases: a failed status wins over "ok":true; a string
// "error" is shown as is, even when empty, whatever "ok" holds; only a boolean true "ok" on a
// success status yields "data", or null when it is absent; anything else that parses gives the
// refused text, and a body that is not exactly one JSON value gives the invalid-reply text with
// status and reason.
TEST_F(TransportTest, JudgesRepliesByBodyThenStatusThenOk) {
  store_session("a", "tok-a");
  struct Case {
    int status;
    std::string body;
    std::optional<nlohmann::json> data;  // nullopt: a failure with `error`
    std::string error;
  };
  // Shared text for a reply that parses but carries neither usable data nor a string error.
  const std::string refused = std::string(kActionRefusedText);
  // Texts taken from a reply stop at 64 KiB, after invalid bytes became U+FFFD.
  const std::string many_a(70000, 'A');
  // 70000 bytes that are each invalid UTF-8, so every one becomes a three-byte replacement
  // character before the cut.
  const std::string invalid(70000, '\xff');
  std::string replaced;
  // The expected cut keeps only whole replacement characters, limit/3 of them by integer division,
  // so a character is never split; the ellipsis follows.
  for (std::size_t i = 0; i < net::kErrorBodyLimit / 3; ++i) replaced += "\xEF\xBF\xBD";
  replaced += "…";
  const Case cases[] = {
      {200, R"({"ok":true,"data":{"x":[1]}})", nlohmann::json{{"x", {1}}}, ""},
      {201, R"({"ok":true})", nlohmann::json(nullptr), ""},
      {200, R"({"ok":"true","data":1})", std::nullopt, refused},
      {200, R"({"ok":"true","error":"x"})", std::nullopt, "x"},
      {200, R"({"data":1})", std::nullopt, refused},
      {200, R"({"ok":false,"error":""})", std::nullopt, ""},
      {200, R"({"ok":false,"error":3})", std::nullopt, refused},
      {200, R"([true])", std::nullopt, refused},
      {500, R"({"ok":true,"error":"boom"})", std::nullopt, "boom"},
      {500, R"({"ok":true,"data":1})", std::nullopt, refused},
      {403, R"({"ok":false,"error":"Interdit"})", std::nullopt, "Interdit"},
      {502, "<html><b>Bad</b></html>", std::nullopt,
       "Réponse Pellux Social invalide (502 Bad Gateway): <html><b>Bad</b></html>"},
      {200, R"({"ok":true} x)", std::nullopt, R"(Réponse Pellux Social invalide (200 OK): {"ok":true} x)"},
      {200, "\xff{\"ok\":true}", std::nullopt, "Réponse Pellux Social invalide (200 OK): \xEF\xBF\xBD{\"ok\":true}"},
      {200, "{\"ok\":false,\"error\":\"\xff\"}", std::nullopt,
       "Réponse Pellux Social invalide (200 OK): {\"ok\":false,\"error\":\"\xEF\xBF\xBD\"}"},
      {599, "nope", std::nullopt, "Réponse Pellux Social invalide (599 <unknown status code>): nope"},
      {200, R"({"ok":false,"error":")" + many_a + R"("})", std::nullopt,
       std::string(net::kErrorBodyLimit, 'A') + "…"},
      {200, many_a, std::nullopt,
       "Réponse Pellux Social invalide (200 OK): " + std::string(net::kErrorBodyLimit, 'A') + "…"},
      {200, invalid, std::nullopt, "Réponse Pellux Social invalide (200 OK): " + replaced},
      {502, invalid, std::nullopt, "Réponse Pellux Social invalide (502 Bad Gateway): " + replaced},
  };
  // The session and action stay the same for every case; override_action replaces the previous
  // case's reply.
  for (const Case& c : cases) {
    social.override_action("probe", raw_reply(c.status, c.body));
    auto result = social_api_request("a", "probe", nlohmann::json::object());
    if (c.data) {
      ASSERT_TRUE(result.ok()) << c.body << ": " << result.error();
      EXPECT_EQ(*result, *c.data) << c.body;
    } else {
      ASSERT_FALSE(result.ok()) << c.body;
      // The error text is compared exactly, so the prefix, the reason phrase and the ellipsis all
      // count.
      EXPECT_EQ(result.error(), c.error) << c.body;
    }
  }
}

TEST_F(TransportTest, SendsTheBodyAndTheTokenHeadersInOrder) {
  store_session("a", "tok-a");
  social.override_action("search", Reply::json({{"ok", true}, {"data", nlohmann::json::array()}}));
  ASSERT_TRUE(social_api_request("a", "search", {{"q", "  Al é "}}).ok());
  auto sent = social.requests("search");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "{\"action\":\"search\",\"data\":{\"q\":\"  Al \xC3\xA9 \"}}");
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& [name, value] : sent[0].headers) {
    std::string lower = name;
    // Header names compare case-insensitively, so they are lowered first; the cast to unsigned
    // char keeps std::tolower defined for bytes above 127.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower, "user-agent");
    EXPECT_NE(lower, "accept");
    EXPECT_NE(lower, "expect");
    // Any other header is ignored, so only the client's own headers decide the expected order.
    if (lower == "content-type" || lower.starts_with("x-pellux") || lower == "authorization") {
      ours.emplace_back(lower, value);
    }
  }
  // The token goes out twice, in its own header and as a Bearer authorization, both after the
  // content type and in this order.
  EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{{"content-type", "application/json"},
                                                                     {"x-pellux-social-token", "tok-a"},
                                                                     {"authorization", "Bearer tok-a"}}));
}

// Whether no entry exists or the secure store refuses reads, the lookup ends with the same
// missing-session text and nothing is sent.
TEST_F(TransportTest, AnyUnreadableSessionIsAbsentAndSendsNothing) {
  const std::string absent = std::string(kSessionMissingText);
  EXPECT_EQ(social_api_request("nobody", "friends", nlohmann::json::object()).error(), absent);
  store_session("a", "tok-a");
  // Reads fail only for the social service, where sessions are kept; the entry written just above
  // still exists.
  creds->fail_reads_of("PelluxLauncherSocial", "Couldn't access platform secure storage: locked");
  EXPECT_EQ(social_api_request("a", "friends", nlohmann::json::object()).error(), absent);
  // Neither call reached the fake service.
  EXPECT_EQ(social.server().request_count(), 0u);
  auto lines = log_lines();
  // Each call writes two lines, the action line and then the missing-session line; the second
  // call's action line is not checked.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[Pellux Social] API action=friends uuid=nobody");
  EXPECT_EQ(lines[1], "[Pellux Social] session locale absente: " + absent);
  EXPECT_EQ(lines[3], "[Pellux Social] session locale absente: " + absent);
}

// Neither the tokens nor the request's body follow a redirect to another origin.
TEST_F(TransportTest, TokenHeadersNeverFollowARedirectToAnotherOrigin) {
  store_session("a", "tok-a");
  FixtureServer elsewhere;
  elsewhere.route("POST", "/moved", Reply::json({{"ok", true}, {"data", "moved"}}));
  // A 307 keeps the method and body, so following it would repost the request and its token
  // headers to the other server.
  social.override_action("me", Reply::redirect(307, elsewhere.url("/moved")));
  auto result = social_api_request("a", "me", nlohmann::json::object());
  ASSERT_FALSE(result.ok());
  // The error names the refused target in full.
  EXPECT_EQ(result.error(), "Redirection refusée vers une autre origine: " + elsewhere.url("/moved"));
  // No request at all reached the other server.
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

// A reply past the ceiling of service replies is refused as soon as its length says so, and a
// failed status's body reaches the page cut at 64 KiB with "…".
TEST_F(TransportTest, RepliesKeepTheirCeilings) {
  store_session("a", "tok-a");
  // One byte over the service reply ceiling; the message gives the ceiling in bytes.
  Reply huge = Reply::huge(net::kServiceReplyCeiling + 1);
  social.override_action("probe", huge);
  auto result = social_api_request("a", "probe", nlohmann::json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Réponse trop volumineuse (plus de 67108864 octets) — ")) << result.error();
  // 8u << 20 is 8 MiB; the fake's count of bytes written stays far below the full body.
  EXPECT_LT(huge.sent->load(), 8u << 20);

  // A 1 GiB body with status 500: the failed-status path reads only as much as it will show.
  Reply failed = Reply::huge(1ull << 30, 500);
  social.override_action("probe", failed);
  auto refused = social_api_request("a", "probe", nlohmann::json::object());
  ASSERT_FALSE(refused.ok());
  // Failed statuses get the invalid-reply prefix with status and reason, and the fake's filler
  // body of 'x' bytes is cut to the limit.
  EXPECT_EQ(refused.error(),
            "Réponse Pellux Social invalide (500 Internal Server Error): " + std::string(net::kErrorBodyLimit, 'x') + "…");
  EXPECT_LT(failed.sent->load(), 8u << 20);
}

TEST_F(TransportTest, AStalledServiceEndsTheRequest) {
  store_session("a", "tok-a");
  // The time limits drop to one second for this scope, so the stall ends the request quickly.
  pellux::testing::ScopedTimeLimits limits(std::chrono::seconds(1));
  social.override_action("friends", Reply::stall());
  auto result = social_api_request("a", "friends", nlohmann::json::object());
  ASSERT_FALSE(result.ok());
  // A timeout is classed as a network error, not as a refusal by the service.
  EXPECT_EQ(result.kind(), ErrorKind::Network);
  social.server().stop();
}

TEST_F(TransportTest, RealtimeAddressTakesTheTicketAsReceived) {
  store_session("a", "tok-a");
  social.override_action("realtime_ticket", Reply::json({{"ok", true}, {"data", {{"ticket", "a b&c"}}}}));
  // The ticket is appended unescaped: its space and ampersand appear in the address exactly as
  // received.
  EXPECT_EQ(social_realtime_url("a").value(), social.base_url() + "/api/social-events.php?ticket=a b&c");
  // A non-string ticket, a missing data field and data that is not an object all give the
  // missing-ticket text.
  for (const char* body : {R"({"ok":true,"data":{"ticket":5}})", R"({"ok":true})", R"({"ok":true,"data":"t"})"}) {
    social.override_action("realtime_ticket", Reply::json_text(body));
    EXPECT_EQ(social_realtime_url("a").error(), kTicketMissingText) << body;
  }
  social.override_action("realtime_ticket", std::nullopt);
  // An unknown uuid fails at the session lookup with the missing-session text.
  EXPECT_EQ(social_realtime_url("nobody").error(), kSessionMissingText);
}

// Opens the real event stream with the ticket from a full login and reads its body piece by piece.
TEST_F(TransportTest, TheFakeStreamAnnouncesThePlayersMessagesUntilTheClientLeaves) {
  add_account("a", "Alex", "mc-a");
  ASSERT_TRUE(social_login().ok());
  auto url = social_realtime_url("a");
  ASSERT_TRUE(url.ok()) << url.error();
  net::Request request;
  request.url = *url;
  std::string received;
  bool stored = false;
  // Upper bound on the read in case the message event never comes.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  net::StreamSink sink;
  // Accepts any response head so that the body starts streaming.
  sink.on_head = [](const net::Response&) { return true; };
  sink.on_body = [&](std::string_view piece) {
    received.append(piece);
    // "retry: " shows that the stream has started; the two messages are added once, only after
    // that, so they arrive while the stream is open.
    if (!stored && received.find("retry: ") != std::string::npos) {
      stored = true;
      social.add_message("a", "b", "to someone else");  // not announced to "a"
      social.add_message("b", "a", "hello");
    }
    // Leaves once the event came (or, should none come, after a while: the pings keep arriving).
    return received.find("data: ") == std::string::npos && std::chrono::steady_clock::now() < give_up;
  };
  // The returned response holds the head checked below; the body went only to the sink.
  auto response = net::send_streamed(request, sink);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("Content-Type"), "text/event-stream");
  EXPECT_EQ(response->header("Access-Control-Allow-Origin"), "pellux://localhost");
  // The event carries only the type, not the message's content.
  EXPECT_NE(received.find("data: {\"type\":\"message\"}\n\n"), std::string::npos) << received;

  // The fake notices the departure at its next write.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 20 ms, for up to ten seconds, until the fake marks the stream closed.
  while (social.event_streams().at(0).open && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto streams = social.event_streams();
  ASSERT_EQ(streams.size(), 1u);
  // The stream was opened with the first ticket the fake issued.
  EXPECT_EQ(streams[0].ticket, social.tickets().at(0));
  EXPECT_FALSE(streams[0].open);
  // Exactly one event was sent: the message to "b" was not announced on this stream.
  EXPECT_EQ(streams[0].sent, 1u);

  // Same request, now with a ticket the fake never issued.
  request.url = social.base_url() + "/api/social-events.php?ticket=unknown";
  // An HTTP error status is not a transport failure: send succeeds and the 403 is in the response.
  auto refused = net::send(request);
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(refused->status, 403);
}

TEST_F(TransportTest, DiagnosticLinesShowTokensByLengthOnly) {
  // The token's 13 characters appear only as minecraft_token_len=13.
  add_account("a", "Alex", "tok-SECRET-42");
  ASSERT_TRUE(social_login().ok());
  // The session's length is read back from the fake, since the lines show nothing else of it.
  std::string session_len = std::to_string(social.session_of("a")->size());
  // Login logs its own lines and then those of the e2ee_key_set action it issues, each with the
  // status and reason but never a body or token.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[Pellux Social] === LOGIN START === username=Alex uuid=a "
                             "minecraft_token_present=true minecraft_token_len=13",
                             "[Pellux Social] auth HTTP 200 OK (body masqué)",
                             "[Pellux Social] auth OK, session reçue (token masqué, len=" + session_len + ")",
                             "[Pellux Social] session enregistrée dans Credential Manager",
                             "[Pellux Social] API action=e2ee_key_set uuid=a",
                             "[Pellux Social] session locale trouvée (token masqué, len=" + session_len + ")",
                             "[Pellux Social] action=e2ee_key_set HTTP 200 OK",
                         }));
  {
    // The lines vector is guarded by lines_mutex; clearing it lets the second check start from
    // this action alone.
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.clear();
  }
  // A reply with ok false and no error, plus an extra header, to show that neither the body nor
  // reply headers are logged.
  social.override_action("friends", Reply::json_text(R"({"ok":false})").with_header("X-Unused", "1"));
  // Without a string error, the refused text is returned.
  EXPECT_EQ(social_api_request("a", "friends", nlohmann::json::object()).error(), kActionRefusedText);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[Pellux Social] API action=friends uuid=a",
                             "[Pellux Social] session locale trouvée (token masqué, len=" + session_len + ")",
                             "[Pellux Social] action=friends HTTP 200 OK",
                         }));
}

TEST_F(TransportTest, AnEmptyMinecraftTokenIsLoggedAsAbsent) {
  add_account("a", "Alex", "");
  ASSERT_TRUE(social_login().ok());
  ASSERT_FALSE(log_lines().empty());
  // An empty token is logged as absent, with length 0.
  EXPECT_EQ(log_lines()[0],
            "[Pellux Social] === LOGIN START === username=Alex uuid=a minecraft_token_present=false "
            "minecraft_token_len=0");
  // The sign-in request still sends the empty token as a string instead of leaving the field out.
  EXPECT_EQ(social.requests(pellux::testing::FakeSocialService::kSignInAction).at(0).body,
            R"({"minecraftAccessToken":""})");
}

TEST_F(TransportTest, DiagnosticLinesGoToStandardErrorByDefault) {
  // nullptr removes the test sink, so the lines fall back to the default output.
  pellux::social::testing::set_log_sink(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(social_api_request("nobody", "me", nlohmann::json::object()).ok());
  std::string err = ::testing::internal::GetCapturedStderr();
  // The lookup fails before any request, so only two lines appear on standard error, each ending
  // with a newline.
  EXPECT_EQ(err, "[Pellux Social] API action=me uuid=nobody\n[Pellux Social] session locale absente: " +
                     std::string(kSessionMissingText) + "\n");
}

}  // namespace
}  // namespace pellux::social
