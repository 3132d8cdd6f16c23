// Skin images as data URLs: from the cloud library (token kept to the service) and from any address.
#include <gtest/gtest.h>

#include <functional>

#include "pellux_skins/commands.hpp"
#include "skins_test_helpers.hpp"
#include "support/raw_server.hpp"
#include "util/base64.hpp"

using namespace pellux;
using pellux::testing::FixtureServer;
using pellux::testing::Reply;
using pellux::testing::skin_json;

// The fixture adds a second server on another origin. Its list helper replaces the service's
// listing route with the given entries.
class SkinsImageData : public pellux::testing::SkinsServiceTest {
 protected:
  // The library lists these entries (filename, url).
  void list(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string skins;
    // Entries are joined with commas and no leading comma, for example "{a},{b}".
    for (const auto& [filename, url] : entries) skins += (skins.empty() ? "" : ",") + skin_json(filename, url);
    server.route("GET", "/api/v1/skins", Reply::json_text(R"({"skins":[)" + skins + "]}"));
  }
  FixtureServer foreign;  // another origin
};

TEST_F(SkinsImageData, SameOriginImageCarriesTheToken) {
  store_token();
  // Two entries share the name "a.png". The log check below shows that only the first entry's
  // address is fetched.
  list({{"a.png", server.url("/files/a.png")}, {"a.png", server.url("/files/second.png")}});
  server.route("GET", "/files/*", Reply::bytes("PNGDATA", "image/png"));
  auto data = skins::skin_data("a.png");
  ASSERT_TRUE(data.ok()) << data.error();
  // The media type comes from the reply's Content-Type, and the payload is the base64 of the raw
  // body.
  EXPECT_EQ(*data, "data:image/png;base64," + util::base64_encode("PNGDATA"));
  auto log = server.log();
  ASSERT_EQ(log.size(), 2u);  // the list, then the first entry of that name
  EXPECT_EQ(log[1].path, "/files/a.png");
  // The image fetch on the service's own origin carries the same three headers as the API calls.
  EXPECT_EQ(log[1].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(log[1].header("X-Pellux-Token"), "tok-123");
  EXPECT_EQ(log[1].header("User-Agent"), "PelluxLauncher/1.1.3");
}

TEST_F(SkinsImageData, ForeignOriginNeverSeesTheToken) {
  store_token();
  foreign.route("GET", "/b.png", Reply::bytes("B", "image/png"));
  // The second skin reaches the foreign origin only through a 302 from the service origin, so the
  // token must be dropped when the redirect changes origin.
  server.route("GET", "/files/moved.png", Reply::redirect(302, foreign.url("/b.png")));
  list({{"direct.png", foreign.url("/b.png")}, {"moved.png", server.url("/files/moved.png")}});
  for (const char* name : {"direct.png", "moved.png"}) {
    auto data = skins::skin_data(name);
    ASSERT_TRUE(data.ok()) << name << ": " << data.error();
    // "Qg==" is the base64 of the single byte "B".
    EXPECT_EQ(*data, "data:image/png;base64,Qg==");
  }
  auto log = foreign.log();
  // One request per name reached the foreign server, the direct one and the redirected one.
  ASSERT_EQ(log.size(), 2u);
  for (const auto& request : log) {
    EXPECT_FALSE(request.has_header("Authorization"));
    EXPECT_FALSE(request.has_header("X-Pellux-Token"));
    EXPECT_EQ(request.header("User-Agent"), "PelluxLauncher/1.1.3");
  }
  // The hop on the service's own origin still carried it.
  EXPECT_EQ(server.log().back().header("X-Pellux-Token"), "tok-123");
}

TEST_F(SkinsImageData, LookupFailuresAndStatuses) {
  store_token();
  list({{"Cape.png", server.url("/files/c.png")}});
  // The name lookup is case-sensitive: "cape.png" is not found even though "Cape.png" is listed.
  EXPECT_EQ(skins::skin_data("cape.png").error(), "Skin introuvable.");
  struct Case {
    int status;
    std::optional<std::string> error;
  };
  // Any status from 200 to 299 is accepted, 299 included. Status 300 is refused like 403, with no
  // redirect to follow, and the text is "Impossible de charger la preview: HTTP <code> <reason>".
  for (const Case& c : {Case{299, std::nullopt}, Case{300, "Impossible de charger la preview: HTTP 300 Multiple Choices"},
                        Case{403, "Impossible de charger la preview: HTTP 403 Forbidden"}}) {
    Reply reply = Reply::bytes("x", "image/png");
    reply.status = c.status;
    server.route("GET", "/files/c.png", reply);
    auto data = skins::skin_data("Cape.png");
    if (c.error) {
      EXPECT_EQ(data.error(), *c.error);
    } else {
      EXPECT_TRUE(data.ok()) << data.error();
    }
  }
  // A list failure is answered as it stands (for a name the last listing lacks).
  server.route("GET", "/api/v1/skins", Reply::status_only(503));
  EXPECT_EQ(skins::skin_data("Autre.png").error(), "Pellux Skins: HTTP 503 Service Unavailable");
  // A failed listing does not clear the stored token.
  EXPECT_TRUE(has_token());
}

// After one listing, skin_data takes addresses from it without listing again. The image itself is
// downloaded on every call, as the second "a.png" fetch shows.
TEST_F(SkinsImageData, ListedSkinsAreFetchedWithoutListingAgain) {
  store_token();
  list({{"a.png", server.url("/files/a.png")}, {"b.png", server.url("/files/b.png")}, {"c.png", server.url("/files/c.png")}});
  server.route("GET", "/files/*", Reply::bytes("PNGDATA", "image/png"));
  auto paths = [&] {
    std::vector<std::string> out;
    for (const auto& request : server.log()) out.push_back(request.path);
    return out;
  };
  ASSERT_TRUE(skins::skins_list_request().ok());
  for (const char* name : {"a.png", "b.png", "c.png", "a.png"}) {
    auto data = skins::skin_data(name);
    ASSERT_TRUE(data.ok()) << name << ": " << data.error();
  }
  EXPECT_EQ(paths(), (std::vector<std::string>{"/api/v1/skins", "/files/a.png", "/files/b.png", "/files/c.png",
                                               "/files/a.png"}));
  // An address taken from the remembered listing still gets the token on the service origin.
  EXPECT_EQ(server.log().back().header("X-Pellux-Token"), "tok-123");

  struct Case {
    const char* what;
    std::function<void()> change;
    const char* name;
  };
  // The rows run in order and build on each other. The "new name" row leaves d.png on the listing
  // route, so the later rows still find it once they are forced to list again.
  const Case cases[] = {
      // A skin uploaded since the listing.
      {"new name", [&] { list({{"d.png", server.url("/files/d.png")}}); }, "d.png"},
      // Another account's token never reuses the addresses listed for the first.
      {"other token", [&] { store_token("tok-456"); }, "d.png"},
      // A deleted skin is not served from the listing.
      {"deleted", [&] {
         // The listing route still contains d.png after this delete, so a fresh listing finds it
         // and the fetch succeeds.
         server.route("DELETE", "/api/v1/skins/d.png", Reply::json({{"ok", true}}));
         ASSERT_TRUE(skins::remove_skin("d.png").ok());
       },
       "d.png"},
  };
  for (const Case& c : cases) {
    c.change();
    // The log is cleared after each change, so the DELETE from the last row is left out of the
    // comparison.
    server.clear_log();
    auto data = skins::skin_data(c.name);
    ASSERT_TRUE(data.ok()) << c.what << ": " << data.error();
    // Each change must cause exactly one new listing before the file fetch.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/v1/skins", std::string("/files/") + c.name})) << c.what;
  }
}

// The limit's cases run with a small limit; one case keeps the real size.
TEST_F(SkinsImageData, BothImageCommandsStopPastTheLimit) {
  store_token();
  list({{"big.png", server.url("/files/big.png")}});
  struct Case {
    std::uint64_t limit;
    bool chunked;
    bool cloud;  // else any address
  };
  // One case runs at the real kMaxSkinBytes, plain and through url_data. Then every mix of chunked
  // and cloud runs at 4096 bytes.
  std::vector<Case> cases = {{skins::kMaxSkinBytes, false, false}};
  for (bool chunked : {false, true}) {
    for (bool cloud : {false, true}) cases.push_back({4096, chunked, cloud});
  }
  for (const Case& c : cases) {
    skins::testing::set_skin_byte_limit(c.limit);
    // A body of exactly the limit must pass, and one byte more must fail.
    for (std::uint64_t size : {c.limit, c.limit + 1}) {
      Reply reply = Reply::bytes(std::string(size, 'x'), "image/png");
      // A chunked reply announces no length up front, so the limit has to be enforced while the
      // body is read.
      if (c.chunked) reply = std::move(reply).as_chunked();
      server.route("GET", "/files/big.png", reply);
      auto data = c.cloud ? skins::skin_data("big.png") : skins::url_data(server.url("/files/big.png"));
      const std::string what = std::to_string(size) + (c.chunked ? " chunked" : "") + (c.cloud ? " cloud" : " any");
      if (size == c.limit) {
        ASSERT_TRUE(data.ok()) << what << ": " << data.error();
        // Base64 takes 4 characters per started group of 3 bytes. For 4096 bytes that is (4098 /
        // 3) * 4 = 5464 characters, plus the 22-character prefix.
        EXPECT_EQ(data->size(), std::string("data:image/png;base64,").size() + (size + 2) / 3 * 4) << what;
      } else {
        // Both commands use the same text when a body is too large.
        EXPECT_EQ(data.error(), skins::kTooHeavyText) << what;
      }
    }
  }
}

TEST(SkinsUrlData, RefusesAddressesWithoutALowerCaseHttpScheme) {
  // Only a scheme written as lower-case "http" at the very start passes. Upper or mixed case, a
  // leading space, other schemes, an empty string and data URLs all get the same refusal, without
  // any request.
  for (const char* url : {"HTTPS://x", "Http://x", " http://x", "ftp://x/a.png", "", "data:image/png;base64,"}) {
    EXPECT_EQ(skins::url_data(url).error(), "URL de skin invalide.") << url;
  }
  auto bare = skins::url_data("http://");
  EXPECT_TRUE(bare.error().starts_with("Impossible de charger le skin: ")) << bare.error();
}

TEST(SkinsUrlData, MediaTypeComesFromTheFirstPrintableContentType) {
  FixtureServer server;
  struct Case {
    std::string content_type;
    std::string prefix;
  };
  // Control and non-ASCII bytes are dropped from the header: the two bytes of é and the DEL byte
  // vanish, and both give "png". Parameters are copied verbatim, and an empty header leaves
  // "data:;base64,". "YWI=" is the base64 of "ab".
  const Case cases[] = {
      {"image/png", "data:image/png;base64,"},
      {"image/webp; charset=binary", "data:image/webp; charset=binary;base64,"},
      {"image/p\xc3\xa9ng", "data:image/png;base64,"},
      {"image/\x7fpng", "data:image/png;base64,"},
      {"", "data:;base64,"},
  };
  for (const Case& c : cases) {
    server.route("GET", "/s.png", Reply::bytes("ab", c.content_type));
    auto data = skins::url_data(server.url("/s.png"));
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(*data, c.prefix + "YWI=") << c.content_type;
  }
  server.route("GET", "/empty.png", Reply::bytes("", "image/png"));
  // An empty body gives only the prefix, not an error.
  EXPECT_EQ(*skins::url_data(server.url("/empty.png")), "data:image/png;base64,");
}

TEST_F(SkinsImageData, UrlDataNeedsNoAccountAndSendsNoToken) {
  store_token();
  foreign.route("GET", "/s.png", Reply::bytes("ab", "image/png"));
  EXPECT_TRUE(skins::url_data(foreign.url("/s.png")).ok());
  auto request = foreign.log().at(0);
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_FALSE(request.has_header("X-Pellux-Token"));
  EXPECT_EQ(request.header("User-Agent"), "PelluxLauncher/1.1.3");
  foreign.route("GET", "/gone.png", Reply::status_only(404));
  EXPECT_EQ(skins::url_data(foreign.url("/gone.png")).error(), "Impossible de charger le skin: HTTP 404 Not Found");
  // Once the server is stopped, the connection fails, and the client's text carries the same
  // prefix as other load failures.
  foreign.stop();
  auto down = skins::url_data(foreign.url("/s.png"));
  EXPECT_TRUE(down.error().starts_with("Impossible de charger le skin: ")) << down.error();
  // The service was never contacted, so url_data does no listing and needs no stored token.
  EXPECT_EQ(server.request_count(), 0u);
}

// Behind an HTTPS proxy, its answer to CONNECT is no reply of the skin's host: both faults give
// the client's text, never an HTTP status.
TEST(SkinsUrlData, AProxysConnectReplyIsNoStatusOfTheHost) {
  using Fault = pellux::testing::ScopedHttpsProxy::Fault;
  for (Fault fault : {Fault::AcceptsThenCloses, Fault::Refuses}) {
    pellux::testing::ScopedHttpsProxy proxy(fault);
    // A ".invalid" host cannot be reached, so the only answer comes from the proxy. The address
    // must close the error text.
    const std::string url = "https://skins.example.invalid/a.png";
    auto data = skins::url_data(url);
    ASSERT_FALSE(data.ok());
    EXPECT_TRUE(data.error().starts_with("Impossible de charger le skin: ")) << data.error();
    EXPECT_TRUE(data.error().ends_with(" for url (" + url + ")")) << data.error();
  }
}
