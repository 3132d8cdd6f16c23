/*
 * Checks the HTTP client layer against a local fixture server. It covers how each reply reads
 * through the JSON, text and file-download fetches, and which headers, methods and bodies go out.
 * It also covers how redirects treat secrets, origins and schemes, TLS trust through a test seam,
 * streaming sinks, body and time limits, and how reply text is converted and cut. Each test
 * registers routes, sends through the net functions, then compares the Result or Status against
 * the server's request log. Error expectations are patterns that matches() expands with the
 * request URL.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "net/http.hpp"
#include "net/transfer.hpp"
#include "net_test_helpers.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::testing {
namespace {

using namespace std::chrono_literals;

// How one reply of the server reads through http_get_json, http_get_text and a download.
// A pattern starting with "~" is a suffix (libcurl's own message comes first); "{url}" is the URL.
struct FetchCase {
  // Label shown by SCOPED_TRACE, so a failure names its row.
  std::string name;
  // Served at the row's own path; its status is also what http_get_json must report, even when the
  // fetch fails.
  Reply reply;
  std::string json;      // expected error, or "=" + the value's dump
  std::string text;      // expected error, or "=" + the text
  // When empty, the file at the destination must hold the reply body byte for byte; otherwise the
  // download must fail with this pattern and leave no file.
  std::string download;  // expected error, or "" for success
};

bool matches(const std::string& pattern, const std::string& actual, const std::string& url) {
  // "{url}" is replaced before the form is chosen, so every form below compares against the real
  // URL.
  std::string p = with_url(pattern, url);
  // The length check counts the '~', so the actual text needs at least two characters before the
  // tail. For example, a tail of 10 characters needs an actual text of 12 or more.
  if (!p.empty() && p[0] == '~') return ends_with(actual, p.substr(1)) && actual.size() > p.size();
  // Download form: the fixed French prefix, then any client text, then the tail after the '~'.
  if (p.rfind("Téléchargement impossible: ~", 0) == 0) {
    return actual.rfind("Téléchargement impossible: ", 0) == 0 &&
           ends_with(actual, p.substr(std::string("Téléchargement impossible: ~").size()));
  }
  // Anything else must match exactly.
  return actual == p;
}

// A pattern starting with '=' expects success, and the shown value must equal the rest. Any other
// pattern expects failure whose text matches and whose kind is Network, so even the decoding-error
// rows are classed as network errors.
template <class T>
void expect_outcome(const Result<T>& r, const std::string& pattern, const std::string& url,
                    const std::function<std::string(const T&)>& show) {
  if (!pattern.empty() && pattern[0] == '=') {
    // An ASSERT inside a helper returns only from the helper, so the caller goes on to its next
    // check.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(show(*r), pattern.substr(1));
  } else {
    ASSERT_FALSE(r);
    EXPECT_TRUE(matches(pattern, r.error(), url)) << "got: " << r.error();
    EXPECT_EQ(r.kind(), ErrorKind::Network);
  }
}

TEST(NetFetch, RepliesReadAsTheTableSays) {
  // Pattern for failures that carry only the client's own message and the URL. Unlike status
  // errors, a download cut mid-body gets no "Téléchargement" wording.
  const std::string client = "~ for url ({url})";
  const std::vector<FetchCase> cases = {
      {"ok", Reply::json_text("{\"a\":1}"), "={\"a\":1}", "={\"a\":1}", ""},
      {"404", Reply::status_only(404, "{}"), "HTTP 404 Not Found — {url}", "HTTP 404 Not Found — {url}",
       "Téléchargement HTTP 404 Not Found — {url}"},
      {"503", Reply::status_only(503), "HTTP 503 Service Unavailable — {url}",
       "HTTP 503 Service Unavailable — {url}", "Téléchargement HTTP 503 Service Unavailable — {url}"},
      {"599", Reply::status_only(599), "HTTP 599 <unknown status code> — {url}",
       "HTTP 599 <unknown status code> — {url}", "Téléchargement HTTP 599 <unknown status code> — {url}"},
      {"302 without Location", Reply::redirect(302, ""), "HTTP 302 Found — {url}", "HTTP 302 Found — {url}",
       "Téléchargement HTTP 302 Found — {url}"},
      {"mid-body close", Reply::close_mid_body(std::string(4000, 'x')), client, client, client},
      {"JSON null", Reply::json_text("null"), "=null", "=null", ""},
      {"bare JSON text", Reply::json_text("\"x\""), "=\"x\"", "=\"x\"", ""},
      {"white space after JSON", Reply::json_text(" [1] \n\t"), "=[1]", "= [1] \n\t", ""},
      {"trailing garbage", Reply::json_text("{} x"), "error decoding response body", "={} x", ""},
      {"two documents", Reply::json_text("{}{}"), "error decoding response body", "={}{}", ""},
      {"empty body", Reply::json_text(""), "error decoding response body", "=", ""},
      {"invalid UTF-8", Reply::text("a\xff" "b\xc3"), "error decoding response body", "=a\xEF\xBF\xBD" "b\xEF\xBF\xBD",
       ""},
  };
  // One server and one data home serve every row; each row gets its own route and destination, so
  // results cannot leak between rows.
  FixtureServer server;
  TempDataHome home;
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index in the table: the third row is served at "/case/2".
    std::string path = "/case/" + std::to_string(&c - cases.data());
    server.route("GET", path, c.reply);
    std::string url = server.url(path);
    // Starts at -1 so the check below proves http_get_json wrote the status, also for failing rows
    // like the 404 and the mid-body close.
    long status = -1;
    // The JSON column is strict. Surrounding white space is accepted and dropped by dump(), as the
    // " [1] \n\t" row shows. Trailing garbage, two documents, an empty body or invalid UTF-8 fail
    // to decode, while the text column returns those bodies unchanged, apart from the byte
    // replacement.
    expect_outcome<nlohmann::json>(net::http_get_json(url, status), c.json, url,
                                   [](const nlohmann::json& j) { return j.dump(); });
    EXPECT_EQ(status, c.reply.status);
    expect_outcome<std::string>(net::http_get_text(url), c.text, url, [](const std::string& s) { return s; });
    // A distinct file per row, so one row's leftover cannot satisfy another's check.
    std::filesystem::path dest = home.root() / "dl" / std::to_string(&c - cases.data());
    Status d = net::download_file_checked(url, dest, std::nullopt);
    if (c.download.empty()) {
      ASSERT_TRUE(d) << d.error();
      EXPECT_EQ(util::read_file_bytes(dest).value(), c.reply.body);  // an empty body makes an empty file
    } else {
      ASSERT_FALSE(d);
      EXPECT_TRUE(matches(c.download, d.error(), url)) << "got: " << d.error();
      // A failed download leaves nothing at the destination, neither a partial file nor a renamed
      // temporary.
      EXPECT_FALSE(std::filesystem::exists(dest));
    }
  }
}

// Failures before any response: no status, so a download says it could not start.
TEST(NetFetch, NoResponseGivesTheClientText) {
  // The download in the loop writes under this data home.
  TempDataHome home;
  FixtureServer server;
  server.route("GET", "/stall", Reply::stall());
  Reply stall_body = Reply::text("never");
  stall_body.fault = Fault::StallBody;
  server.route("GET", "/stall-body", stall_body);
  // The two stall routes never end on their own, so their failures come from the limits set here
  // for the rest of the test.
  ScopedTimeLimits limits(1s);
  struct Case {
    std::string name;
    std::string url;
    std::string download;  // pattern
  };
  // URL on the port closed_port() returns, used by the "closed port" row.
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
  const std::vector<Case> cases = {
      {"closed port", closed, "Téléchargement impossible: ~ for url ({url})"},
      {"file URL", "file:///etc/hostname", "Téléchargement impossible: ~ for url ({url})"},
      {"stall before the status", server.url("/stall"), "Téléchargement impossible: ~ for url ({url})"},
      // The status arrived, then the body never came: the client's text alone.
      {"stall in the body", server.url("/stall-body"), "~ for url ({url})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long status = -1;
    auto json = net::http_get_json(c.url, status);
    ASSERT_FALSE(json);
    // Only the body stall got a status line before failing; every other row fails before any
    // response, so the reported status is 0.
    EXPECT_EQ(status, c.name == "stall in the body" ? 200 : 0);
    // The JSON error is the client's text with the URL appended, and never carries the download
    // wording.
    EXPECT_TRUE(ends_with(json.error(), " for url (" + c.url + ")")) << json.error();
    EXPECT_EQ(json.error().find("Téléchargement"), std::string::npos);
    // Each row reuses the same destination, which the check below proves was never created.
    Status d = net::download_file_checked(c.url, home.root() / "f", std::nullopt);
    ASSERT_FALSE(d);
    EXPECT_TRUE(matches(c.download, d.error(), c.url)) << d.error();
    EXPECT_FALSE(std::filesystem::exists(home.root() / "f"));
  }
  // The scheme shows in the error text of a file: URL fetched as text.
  auto file = net::http_get_text("file:///etc/hostname");
  EXPECT_NE(file.error().find("file"), std::string::npos) << file.error();
}

TEST(NetRequest, SendsOnlyTheCallersHeadersInOrder) {
  FixtureServer server;
  server.route("*", "/h", Reply::text("ok"));
  // This plain GET becomes log[0]; the POST below becomes log[1].
  ASSERT_TRUE(net::http_get_text(server.url("/h")));
  net::Request post;
  post.method = "POST";
  post.url = server.url("/h");
  // The third field marks a header as secret (see the redirect test); here all three are sent, in
  // the order given, and an empty value is still sent.
  post.headers = {{"X-Second", "2"}, {"Authorization", "Bearer t", true}, {"X-Empty", ""}};
  // The JSON body's keys come out sorted, "a" before "b", as the body check below shows.
  post.body = net::json_body({{"b", 1}, {"a", "é"}});
  ASSERT_TRUE(net::send(post));
  auto log = server.log();
  ASSERT_EQ(log.size(), 2u);
  // A plain GET: the host and nothing else (no Accept, no User-Agent).
  ASSERT_EQ(log[0].headers.size(), 1u);
  EXPECT_EQ(log[0].headers[0].first, "Host");
  std::vector<std::string> names;
  for (auto& [name, value] : log[1].headers) names.push_back(name);
  // Content-Type goes right after Host, ahead of the caller's headers, and Content-Length comes
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Type", "X-Second", "Authorization", "X-Empty",
                                             "Content-Length"}));
  // Lookups ignore case: the header was sent as "Content-Type".
  EXPECT_EQ(log[1].header("content-type"), "application/json");
  EXPECT_EQ(log[1].header("x-empty"), "");
  EXPECT_EQ(log[1].body, "{\"a\":\"é\",\"b\":1}");
  EXPECT_EQ(log[1].method, "POST");
}

TEST(NetRequest, MethodsAndBodies) {
  FixtureServer server;
  // The handler echoes the method and the body, so each answer shows both.
  server.route("*", "/m", [](const LoggedRequest& r) { return Reply::text(r.method + " " + r.body); });
  struct Case {
    std::string method;
    std::optional<net::Body> body;
    std::string answer;
    std::string type;
  };
  // Form encoding: a space becomes '+', '&' becomes %26, "é" becomes its UTF-8 percent bytes, and
  // '*', '-', '.' and '_' stay, while '~' is escaped as %7E.
  std::vector<Case> cases = {
      {"PUT", net::form_body({{"a b", "c&d"}, {"é", "*-._~"}}), "PUT a+b=c%26d&%C3%A9=*-._%7E",
       "application/x-www-form-urlencoded"},
      {"PATCH", net::Body{"raw", "", {}}, "PATCH raw", ""},
      {"DELETE", std::nullopt, "DELETE ", ""},
      {"POST", std::nullopt, "POST ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    net::Request r;
    r.method = c.method;
    r.url = server.url("/m");
    r.body = c.body;
    auto res = net::send(r);
    ASSERT_TRUE(res) << res.error();
    EXPECT_EQ(res->body, c.answer);
    auto last = server.log().back();
    // header() yields an optional, so an absent header compares as "".
    EXPECT_EQ(last.header("content-type").value_or(""), c.type);
    // No method, with or without a body, sends an Expect header.
    EXPECT_FALSE(last.has_header("expect"));
  }
}

TEST(NetRequest, MultipartPartsKeepTheirOrderNamesAndTypes) {
  FixtureServer server;
  server.route("POST", "/up", Reply::text("ok"));
  net::Request r;
  r.method = "POST";
  r.url = server.url("/up");
  std::string big(200000, 'p');  // large enough that libcurl would ask "Expect: 100-continue"
  // Each part gives name, data, file name and type. Parts without a file name or type are logged
  // with both as "".
  r.body = net::multipart_body({{"skin", big, "skin.png", "image/png"}, {"name", "Mon skin", {}, {}}, {"model", "steve", {}, {}}});
  ASSERT_TRUE(net::send(r));
  auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  // Even a 200000-byte upload goes out without waiting on a 100-continue.
  EXPECT_FALSE(log[0].has_header("expect"));
  ASSERT_EQ(log[0].parts.size(), 3u);
  // The first part keeps its name, file name, type and every byte of data.
  EXPECT_EQ(log[0].parts[0], (LoggedPart{"skin", "skin.png", "image/png", big}));
  EXPECT_EQ(log[0].parts[1], (LoggedPart{"name", "", "", "Mon skin"}));
  EXPECT_EQ(log[0].parts[2].data, "steve");
}

TEST(NetRedirects, SecretHeadersNeverReachAnotherOrigin) {
  // Two servers on different ports, so they are different origins.
  FixtureServer first;
  FixtureServer other;
  other.route("*", "/land", Reply::text("landed"));
  first.route("*", "/same", Reply::text("same"));
  first.route("*", "/to-same", Reply::redirect(307, "/same"));
  first.route("*", "/to-other", Reply::redirect(307, other.url("/land")));
  // A round trip: first origin, then the other origin, then back to the first.
  first.route("*", "/back-home", Reply::redirect(302, other.url("/home")));
  other.route("*", "/home", Reply::redirect(302, first.url("/same")));
  for (std::string method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    for (std::string path : {"/to-same", "/to-other", "/back-home"}) {
      first.clear_log();
      other.clear_log();
      net::Request r;
      r.method = method;
      r.url = first.url(path);
      // The first two headers are marked secret; X-Plain is not.
      r.headers = {{"Authorization", "Bearer secret", true}, {"X-Pellux-Token", "tok", true}, {"X-Plain", "p"}};
      auto res = net::send(r);
      ASSERT_TRUE(res) << res.error();
      EXPECT_EQ(res->status, 200);
      auto first_log = first.log();
      ASSERT_FALSE(first_log.empty());
      // The first request always reaches its own origin with both secrets.
      EXPECT_EQ(first_log[0].header("authorization"), "Bearer secret");
      EXPECT_EQ(first_log[0].header("x-pellux-token"), "tok");
      // Every request the other origin sees lacks both secrets but keeps the plain header.
      for (const LoggedRequest& q : other.log()) {
        EXPECT_FALSE(q.has_header("authorization")) << path;
        EXPECT_FALSE(q.has_header("x-pellux-token")) << path;
        EXPECT_EQ(q.header("x-plain"), "p");
      }
      if (path == "/to-same") {
        // The relative 307 hop stays on the first origin and keeps the secret.
        ASSERT_EQ(first_log.size(), 2u);
        EXPECT_EQ(first_log[1].header("x-pellux-token"), "tok");
        EXPECT_EQ(first_log[1].method, method);  // 307 keeps the method
      }
      if (path == "/back-home") {
        // Once dropped, a secret stays dropped, even back on its own origin.
        ASSERT_EQ(first_log.size(), 2u);
        EXPECT_FALSE(first_log[1].has_header("authorization"));
        EXPECT_EQ(first_log[1].method, "GET");  // 302 turns a POST into a GET
      }
    }
  }
}

TEST(NetRedirects, HandBackAndCheckedHops) {
  FixtureServer server;
  FixtureServer evil;
  // The relative target is resolved against "/r" with its dot segments removed, giving "/x/y?q=1".
  server.route("GET", "/r", Reply::redirect(302, "../x/./y?q=1"));
  server.route("GET", "/x/y", Reply::text("y"));
  server.route("GET", "/evil", Reply::redirect(301, evil.url("/steal")));
  server.route("GET", "/loop", Reply::redirect(302, "/loop"));
  net::Request r;
  r.url = server.url("/r");
  // HandBack returns the redirect itself: status 302, the resolved target in redirect_url, and no
  // request made to it.
  r.redirects = net::Redirects::HandBack;
  auto back = net::send(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 302);
  EXPECT_EQ(back->redirect_url, server.url("/x/y?q=1"));
  EXPECT_EQ(server.count("/x/y"), 0u);

  std::vector<std::string> seen;
  // Records each hop and refuses, with kind Invalid, any target outside this server's base URL.
  auto allow_local = [&](const std::string& next) -> Status {
    seen.push_back(next);
    if (next.rfind(server.base_url(), 0) != 0) return fail(ErrorKind::Invalid, "refusé");
    return {};
  };
  r.url = server.url("/r");
  // The hop from "/r" to "/x/y" passes the check and is followed to its body.
  auto followed = net::send_checked_redirects(r, allow_local);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body, "y");
  r.url = server.url("/evil");
  auto refused = net::send_checked_redirects(r, allow_local);
  ASSERT_FALSE(refused);
  // The callback's own text comes back unchanged, and the refused hop is never requested.
  EXPECT_EQ(refused.error(), "refusé");
  EXPECT_EQ(evil.request_count(), 0u);

  // At most 10 redirects: the eleventh is an error, after 11 requests.
  server.clear_log();
  // "/loop" redirects to itself; r.redirects goes back to Follow after the HandBack calls above.
  r.url = server.url("/loop");
  r.redirects = net::Redirects::Follow;
  auto loop = net::send(r);
  ASSERT_FALSE(loop);
  // The error names the URL first asked for, not a hop.
  EXPECT_TRUE(ends_with(loop.error(), " for url (" + r.url + ")")) << loop.error();
  // Eleven requests: the first one plus ten followed redirects, before the error.
  EXPECT_EQ(server.count("/loop"), 11u);

  // A redirect to another scheme is not followed.
  server.route("GET", "/to-file", Reply::redirect(302, "file:///etc/hostname"));
  auto to_file = net::http_get_text(server.url("/to-file"));
  ASSERT_FALSE(to_file);
  EXPECT_NE(to_file.error().find("file"), std::string::npos) << to_file.error();
}

TEST(NetHttps, TrustsTheTestCaOnlyThroughItsSeam) {
  // With no trust set up, the client rejects this server's certificate.
  FixtureServer server(FixtureServer::Scheme::Https);
  server.route("GET", "/s", Reply::json({{"tls", true}}));
  auto untrusted = net::http_get_json(server.url("/s"));
  ASSERT_FALSE(untrusted);
  // The TLS failure is worded like any client failure, with the URL appended.
  EXPECT_TRUE(ends_with(untrusted.error(), " for url (" + server.url("/s") + ")")) << untrusted.error();
  {
    TrustTestCa trust;
    auto trusted = net::http_get_json(server.url("/s"));
    ASSERT_TRUE(trusted) << trusted.error();
    EXPECT_EQ(*trusted, (nlohmann::json{{"tls", true}}));
  }
  EXPECT_FALSE(net::http_get_json(server.url("/s")));
}

TEST(NetHttps, TestNamesReachTheLocalServerThroughTheConnectSeam) {
  // The server's certificate carries the test host name listed here.
  FixtureServer server(FixtureServer::Scheme::Https, {"textures.minecraft.net"});
  server.route("GET", "/texture/AbC", Reply::bytes("png"));
  TrustTestCa trust;
  // Each entry maps host and port to another address and port, so the named host reaches the local
  // server.
  net::testing::set_connect_to({"textures.minecraft.net:443:127.0.0.1:" + std::to_string(server.port())});
  auto res = net::http_get_text("https://textures.minecraft.net/texture/AbC");
  // Cleared before any assertion, so a failed check cannot leave the mapping in place for later
  // tests.
  net::testing::set_connect_to({});
  ASSERT_TRUE(res) << res.error();
  EXPECT_EQ(*res, "png");
  ASSERT_EQ(server.log().size(), 1u);
  // The request still names the original host, not 127.0.0.1.
  EXPECT_EQ(server.log()[0].header("host"), "textures.minecraft.net");
}

TEST(NetHttp, UrlCredentialsCanBeLeftOutAtEveryHop) {
  FixtureServer server;
  server.route("GET", "/x", Reply::text("x"));
  // The redirect target carries its own, different credentials.
  server.route("GET", "/r", Reply::redirect(302, "http://u2:p2@127.0.0.1:" + std::to_string(server.port()) + "/x"));
  std::string with_user = "http://u:p@127.0.0.1:" + std::to_string(server.port());
  net::Request r;
  r.url = with_user + "/x";
  ASSERT_TRUE(net::send(r));
  EXPECT_TRUE(server.log().back().has_header("Authorization"));  // libcurl's default
  // With this off, neither the request URL's credentials nor those in a redirect target produce an
  // Authorization header on any hop.
  r.send_url_credentials = false;
  for (const char* path : {"/x", "/r"}) {
    server.clear_log();
    r.url = with_user + path;
    auto res = net::send(r);
    ASSERT_TRUE(res) << res.error();
    EXPECT_EQ(res->body, "x");
    // Checked on every logged request, including both hops of "/r".
    for (const auto& request : server.log()) EXPECT_FALSE(request.has_header("Authorization")) << request.path;
  }
}

TEST(NetStreaming, CheckedRedirectsFeedTheSinksOfTheFinalResponse) {
  FixtureServer server;
  server.route("GET", "/r", Reply::redirect(302, "/missing"));
  server.route("GET", "/missing", Reply::status_only(404, std::string(100000, 'm')));
  std::string body;
  // The head callback declines any unsuccessful status, which stops the transfer before the body.
  net::StreamSink sink{[](const net::Response& head) { return head.success(); },
                       [&](std::string_view piece) {
                         body.append(piece);
                         return true;
                       }};
  net::Request r;
  r.url = server.url("/r");
  auto res = net::send_checked_redirects(r, [](const std::string&) -> Status { return {}; }, sink);
  ASSERT_TRUE(res) << res.error();
  // The reported status is the final 404, not the 302, so the hop is followed before the sink sees
  // a head; declining that head sets stopped and delivers no body.
  EXPECT_EQ(res->status, 404);
  EXPECT_TRUE(res->stopped);
  EXPECT_EQ(body, "");
}

TEST(NetStreaming, HeadBeforeBodyAndSinksCanStop) {
  FixtureServer server;
  std::string body(300000, 'z');
  server.route("GET", "/big", Reply::bytes(body));
  server.route("GET", "/hop", Reply::redirect(302, "/big"));
  std::string got;
  long head_status = 0;
  std::optional<std::string> length;
  net::StreamSink sink{[&](const net::Response& head) {
                         head_status = head.status;
                         length = head.header("content-length");
                         // Accepts the head only while nothing has been received yet.
                         return got.empty();
                       },
                       [&](std::string_view piece) {
                         got.append(piece);
                         return true;
                       }};
  net::Request r;
  r.url = server.url("/hop");
  // send_streamed follows "/hop" to "/big" on its own.
  auto res = net::send_streamed(r, sink);
  ASSERT_TRUE(res) << res.error();
  // The head seen is the final 200 with its declared length, not the 302's.
  EXPECT_EQ(head_status, 200);
  EXPECT_EQ(length, std::to_string(body.size()));
  EXPECT_EQ(got, body);
  // A streamed body goes to the sink only and is not kept in the response.
  EXPECT_TRUE(res->body.empty());
  EXPECT_FALSE(res->stopped);

  std::size_t pieces = 0;
  // No head callback, so every head is taken; the piece callback returns false on the second
  // piece.
  net::StreamSink stopper{nullptr, [&](std::string_view) { return ++pieces < 2; }};
  auto stopped = net::send_streamed(r, stopper);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->stopped);
  // Exactly two pieces reached the sink, so returning false stops the transfer at once.
  EXPECT_EQ(pieces, 2u);
}

TEST(NetLimits, BodyLimitAndOverallLimit) {
  FixtureServer server;
  server.route("GET", "/ten", Reply::bytes("0123456789"));
  server.route("GET", "/huge", Reply::bytes(std::string(8 << 20, 'h')));
  server.route("GET", "/stall", Reply::stall());
  net::Request r;
  r.url = server.url("/ten");
  // Ten bytes at a limit of 10 is not over it; a limit of 9 sets over_limit and empties the body.
  // Both come back as a successful Result carrying the flag.
  for (std::uint64_t limit : {10u, 9u}) {
    r.body_limit = limit;
    auto res = net::send(r);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->over_limit, limit < 10);
    EXPECT_EQ(res->body, limit < 10 ? "" : "0123456789");
  }
  // A declared length past the limit stops before the body; a body without one stops at the limit.
  server.route("GET", "/chunked", Reply::bytes("0123456789").as_chunked());
  r.url = server.url("/chunked");
  r.body_limit = 4;
  auto chunked = net::send(r);
  ASSERT_TRUE(chunked);
  EXPECT_TRUE(chunked->over_limit);
  // Without a declared length the body is cut at the limit, keeping the first 4 bytes.
  EXPECT_EQ(chunked->body, "0123");
  r.url = server.url("/huge");
  r.body_limit = 1000;
  auto huge = net::send(r);
  ASSERT_TRUE(huge);
  EXPECT_TRUE(huge->over_limit);
  // The 8 MiB declared length is past the 1000-byte limit, so nothing of the body is kept.
  EXPECT_TRUE(huge->body.empty());

  r.url = server.url("/stall");
  // Cleared so only the overall time limit acts on the stall, which then fails as a client error
  // naming the URL.
  r.body_limit.reset();
  r.total_limit = 300ms;
  auto stalled = net::send(r);
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(ends_with(stalled.error(), " for url (" + r.url + ")"));
}

// A text taken from a reply is cut after its conversion: each invalid byte grows to three.
TEST(NetReplyText, ConvertsThenCutsAtTheErrorBodyLimit) {
  const std::size_t limit = net::kErrorBodyLimit;
  const std::string fffd = "\xEF\xBF\xBD";
  std::string replaced;
  // The largest whole count of three-byte replacements that fits in the limit; a limit of 9 would
  // hold three.
  for (std::size_t i = 0; i < limit / 3; ++i) replaced += fffd;
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"plain \xff text", "plain " + fffd + " text"},
      {std::string(limit, 'a'), std::string(limit, 'a')},
      {std::string(limit + 1, 'a'), std::string(limit, 'a') + "…"},
      {std::string(limit, '\xff'), replaced + "…"},
      // A character that would pass the limit is left out whole.
      {std::string(limit - 1, 'a') + "é", std::string(limit - 1, 'a') + "…"},
  };
  for (const Case& c : cases) {
    std::string text = net::reply_text(c.bytes);
    // Sizes first, so a mismatch reports lengths. The content check uses EXPECT_TRUE so a failure
    // does not print strings of limit size.
    EXPECT_EQ(text.size(), c.text.size()) << c.bytes.size();
    EXPECT_TRUE(text == c.text) << c.bytes.size();
  }
}

}  // namespace
}  // namespace pellux::testing
