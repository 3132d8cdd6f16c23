// The shared client layer: base address, token headers, failed-reply texts, time limit.
#include <gtest/gtest.h>

#include <chrono>

#include "pellux_skins/client.hpp"
#include "pellux_skins/commands.hpp"
#include "pellux_skins/test_seams.hpp"
#include "skins_test_helpers.hpp"

using namespace pellux;
using pellux::testing::Reply;
using pellux::testing::ScopedEnv;

TEST(SkinsBaseUrl, ReadsTheOverrideAsItStands) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "https://social.pellux.example"},
      {std::string("http://127.0.0.1:9/"), "http://127.0.0.1:9"},
      {std::string("http://h.test///"), "http://h.test"},
      {std::string("http://h.test/prefix/v2/"), "http://h.test/prefix/v2"},
      {std::string(""), ""},
      {std::string("///"), ""},
      {std::string("not an address"), "not an address"},
      {std::string("http://h\xff.test"), "https://social.pellux.example"},  // not UTF-8: unset
  };
  // The social address is cleared first, so the unset row falls back to the built-in default and
  // not to whatever the test environment holds.
  ScopedEnv social("PELLUX_SOCIAL_URL", std::nullopt);
  for (const Case& c : cases) {
    // Built inside the loop body, so each row's value is torn down before the next row sets its
    // own.
    ScopedEnv api("PELLUX_SKINS_API", c.value);
    EXPECT_EQ(skins::skins_base_url(), c.expected) << c.value.value_or("(unset)");
  }
  ScopedEnv api("PELLUX_SKINS_API", std::nullopt);
  // With the skins override unset, the social address becomes the base and gets the same
  // trailing-slash trimming.
  ScopedEnv moved("PELLUX_SOCIAL_URL", "http://social.test:8080/");
  EXPECT_EQ(skins::skins_base_url(), "http://social.test:8080");
}

using SkinsClient = pellux::testing::SkinsServiceTest;

TEST_F(SkinsClient, PathPrefixAndTrailingSlashesJoinWithoutADoubleSlash) {
  // The prefix is kept and its three trailing slashes are dropped before "/api/v1/skins" is
  // appended, so the fake sees "/store/v1/api/v1/skins" with no "//".
  ScopedEnv prefixed("PELLUX_SKINS_API", server.base_url() + "/store/v1///");
  server.route("GET", "/store/v1/api/v1/skins", Reply::json({{"skins", nlohmann::json::array()}}));
  store_token();
  auto list = skins::skins_list_request();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(only_request().path, "/store/v1/api/v1/skins");
}

TEST_F(SkinsClient, EmptyOrSlashOnlyBaseFailsBeforeSending) {
  store_token();
  // Both values trim to an empty base, which leaves only "/api/v1/skins" as the address. Both
  // commands must fail without sending, and the list error must name that path.
  for (const char* value : {"", "//"}) {
    ScopedEnv api_value("PELLUX_SKINS_API", std::string(value));
    auto list = skins::skins_list_request();
    ASSERT_FALSE(list.ok());
    EXPECT_NE(list.error().find("/api/v1/skins"), std::string::npos) << list.error();
    auto login = skins::login("steve", "pw");
    ASSERT_FALSE(login.ok());
    EXPECT_TRUE(login.error().starts_with("Connexion Pellux Skins impossible: ")) << login.error();
  }
  // No case reached the fake, and because nothing was sent, the stored token is left alone.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_TRUE(has_token());
}

TEST_F(SkinsClient, TokenHeadersFollowTheUserAgentInOrder) {
  server.route("GET", "/api/v1/folders", Reply::json({{"folders", nlohmann::json::array()}}));
  // The empty token is still sent in both headers and is not dropped.
  for (std::string token : {"tok-123", ""}) {
    server.clear_log();
    store_token(token);
    auto folders = skins::folders();
    ASSERT_TRUE(folders.ok()) << folders.error();
    auto request = only_request();
    EXPECT_EQ(request.header("User-Agent"), "PelluxLauncher/1.1.3");
    // The kit's server trims the blank that ends "Bearer " when the token is empty.
    EXPECT_EQ(request.header("Authorization"), token.empty() ? "Bearer" : "Bearer " + token);
    EXPECT_EQ(request.header("X-Pellux-Token"), token);
    // Only the named headers: no Accept, no Expect.
    EXPECT_FALSE(request.has_header("Accept"));
    EXPECT_FALSE(request.has_header("Expect"));
    auto names = header_names(request);
    // Gives the index of the first header with that name, or names.size() when it is absent, so a
    // missing header sorts after every present one and makes the later comparison fail.
    auto at = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("User-Agent"), at("Authorization"));
    EXPECT_LT(at("Authorization"), at("X-Pellux-Token"));
  }
}

TEST_F(SkinsClient, FailedRepliesGiveTheServiceTextOrTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string type;
    std::string expected;
  };
  // The service text is used only when "error" is a JSON string, even an empty one. A number,
  // null, object, top-level array or non-JSON body falls back to "Pellux Skins: HTTP <code>
  // <reason>", and 599, which has no standard reason, shows "<unknown status code>".
  const Case cases[] = {
      {400, R"({"error":"Nom déjà pris \"x\""})", "application/json", "Nom déjà pris \"x\""},
      {401, R"({"error":""})", "application/json", ""},
      {400, R"({"error":42})", "application/json", "Pellux Skins: HTTP 400 Bad Request"},
      {400, R"({"error":null})", "application/json", "Pellux Skins: HTTP 400 Bad Request"},
      {409, R"({"error":{"text":"x"}})", "application/json", "Pellux Skins: HTTP 409 Conflict"},
      {500, "<html><body>oops</body></html>", "text/html", "Pellux Skins: HTTP 500 Internal Server Error"},
      {404, "", "text/plain", "Pellux Skins: HTTP 404 Not Found"},
      {502, R"(["error"])", "application/json", "Pellux Skins: HTTP 502 Bad Gateway"},
      {599, "", "text/plain", "Pellux Skins: HTTP 599 <unknown status code>"},
  };
  store_token();
  for (const Case& c : cases) {
    Reply reply = Reply::bytes(c.body, c.type);
    reply.status = c.status;
    // The route is replaced for each row, so each request sees only that row's reply.
    server.route("GET", "/api/v1/skins", reply);
    auto list = skins::skins_list_request();
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), c.expected) << c.status << " " << c.body;
  }
  // A refused token stays stored for every command but the account check.
  EXPECT_TRUE(has_token());
}

TEST_F(SkinsClient, SuccessBodyThatIsNotTheReplyGivesTheDecodingText) {
  store_token();
  // Each body is a 2xx reply that does not fit the listing: skins is null, the key is missing, the
  // body is not JSON, an entry lacks fields, or valid JSON is followed by extra text. All of them
  // give the one decoding text.
  for (std::string body : std::vector<std::string>{R"({"skins":null})", R"({})", "not json", R"({"skins":[{"filename":"a"}]})",
                           R"({"skins":[)" + pellux::testing::skin_json("a", "u") + R"(]} trailing)"}) {
    server.route("GET", "/api/v1/skins", Reply::json_text(body));
    auto list = skins::skins_list_request();
    ASSERT_FALSE(list.ok()) << body;
    EXPECT_EQ(list.error(), net::kDecodeErrorText) << body;
  }
}

TEST_F(SkinsClient, WholeRequestLimitEndsAStalledReply) {
  // A 300 ms limit keeps the stalled case short.
  skins::testing::set_request_limit(std::chrono::milliseconds(300));
  server.route("GET", "/api/v1/skins", Reply::stall());
  store_token();
  auto list = skins::skins_list_request();
  // The limit is reset before any ASSERT, so an early return cannot leave the short limit in place
  // for later tests.
  skins::testing::reset_request_limit();
  ASSERT_FALSE(list.ok());
  // The timeout text must carry the full requested address.
  EXPECT_NE(list.error().find("for url (" + server.url("/api/v1/skins") + ")"), std::string::npos) << list.error();
  EXPECT_TRUE(list.error().starts_with("Operation timed out after")) << list.error();
}
