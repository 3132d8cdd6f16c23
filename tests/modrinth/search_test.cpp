// The search: filters, the query as sent, the reply as answered, and the error texts.
#include <gtest/gtest.h>

#include <string>

#include "modrinth/search.hpp"
#include "modrinth_fixture.hpp"
#include "records/codec.hpp"

namespace pellux::modrinth {
namespace {

using testing::ModrinthTest;
using testing::Reply;

// A parse failure fails the test and yields a default input.
records::ModrinthSearchInput input_of(const std::string& json) {
  auto input = records::from_text<records::ModrinthSearchInput>(json);
  EXPECT_TRUE(input.ok()) << json;
  return input ? *input : records::ModrinthSearchInput{};
}

// Empty input gives an empty query, facets "[]" percent-encoded, relevance, offset 0 and limit 24.
// A limit of 0 is raised to 1 and 1000 is capped at 48. An offset of 4000000000 passes unchanged.
// In the query a space becomes '+', '&' becomes %26, "*-._" stay as they are, and é is sent as its
// UTF-8 bytes %C3%A9. Each filter becomes its own one-element group, in the order type, version,
// loader. The version is trimmed, the loader is lower-cased, and a 96-character version is
// accepted.
TEST(SearchQuery, FiltersBecomeFacetsAndEveryPairIsSent) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "query=&facets=%5B%5D&index=relevance&offset=0&limit=24"},
      {R"({"limit":0})", "query=&facets=%5B%5D&index=relevance&offset=0&limit=1"},
      {R"({"limit":48,"offset":4000000000})", "query=&facets=%5B%5D&index=relevance&offset=4000000000&limit=48"},
      {R"({"limit":1000})", "query=&facets=%5B%5D&index=relevance&offset=0&limit=48"},
      {R"({"query":" a b&c*-._é","sort":"newest"})",
       "query=+a+b%26c*-._%C3%A9&facets=%5B%5D&index=newest&offset=0&limit=24"},
      {R"({"projectType":"mod","minecraftVersion":" 1.20.1 ","loader":"Fabric"})",
       "query=&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3Afabric%22%5D%5D"
       "&index=relevance&offset=0&limit=24"},
      // Blank filters are no filters; U+212A KELVIN SIGN lower-cases to "k".
      {R"({"minecraftVersion":"  ","loader":"\u212Aube","projectType":null})",
       "query=&facets=%5B%5B%22categories%3Akube%22%5D%5D&index=relevance&offset=0&limit=24"},
      {R"({"loader":"NeoForge","minecraftVersion":")" + std::string(96, '1') + R"("})",
       "query=&facets=%5B%5B%22versions%3A" + std::string(96, '1') +
           "%22%5D%2C%5B%22categories%3Aneoforge%22%5D%5D&index=relevance&offset=0&limit=24"},
  };
  for (const auto& [json, expected] : cases) {
    auto query = build_search_query(input_of(json));
    ASSERT_TRUE(query.ok()) << json << ": " << query.error();
    EXPECT_EQ(*query, expected) << json;
  }
}

// The type is checked before the sort, as the case with both bad shows. Type and sort are exact:
// no case change and no surrounding spaces. An empty type is refused, unlike a blank version. A
// 97-character version is refused, so 96 is the bound. Inner spaces and slashes are refused.
TEST(SearchQuery, BadFiltersAreRefusedInOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"projectType":"Mod"})", "Type Modrinth invalide"},
      {R"({"projectType":" mod"})", "Type Modrinth invalide"},
      {R"({"projectType":""})", "Type Modrinth invalide"},
      {R"({"projectType":"mods","sort":"Downloads"})", "Type Modrinth invalide"},
      {R"({"minecraftVersion":"1.20 .1"})", "Version Minecraft invalide"},
      {R"({"minecraftVersion":")" + std::string(97, '1') + R"("})", "Version Minecraft invalide"},
      {R"({"loader":"neo forge"})", "Loader invalide"},
      {R"({"loader":"fabric/x"})", "Loader invalide"},
      {R"({"sort":"Downloads"})", "Tri Modrinth invalide"},
      {R"({"sort":" downloads"})", "Tri Modrinth invalide"},
  };
  for (const auto& [json, expected] : cases) {
    auto query = build_search_query(input_of(json));
    ASSERT_FALSE(query.ok()) << json;
    EXPECT_EQ(query.error(), expected) << json;
  }
}

// A snake_case hit with no slug field, carrying gallery and color fields that the answer does not
// keep.
const char* kHitWithoutSlug =
    R"({"project_id":"AANobbMI","project_type":"mod","title":"Sodium","description":"Rapide","author":"jelly",)"
    R"("categories":["optimization"],"versions":["1.20.1"],"downloads":5,"follows":2,"icon_url":null,)"
    R"("date_modified":"2025-01-02T03:04:05Z","latest_version":"mc1.20.1-0.5.3","gallery":[],"color":7})";

// The answer gets slug null for the missing field, drops gallery and color, and switches keys to
// camelCase. The request carries exactly Host and User-Agent, in that order.
TEST_F(ModrinthTest, SearchSendsOnlyHostAndUserAgentAndAnswersTheCamelCaseForm) {
  server_.route("GET", "/v2/search",
                Reply::json_text(std::string(R"({"hits":[)") + kHitWithoutSlug + R"(],"offset":0,"limit":24,"total_hits":1})"));
  auto result = search_modrinth({});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(records::to_compact(*result),
            R"({"hits":[{"projectId":"AANobbMI","slug":null,"projectType":"mod","title":"Sodium","description":"Rapide",)"
            R"("author":"jelly","categories":["optimization"],"versions":["1.20.1"],"downloads":5,"follows":2,)"
            R"("iconUrl":null,"dateModified":"2025-01-02T03:04:05Z","latestVersion":"mc1.20.1-0.5.3"}],)"
            R"("offset":0,"limit":24,"totalHits":1})");
  auto log = server_.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].query, "query=&facets=%5B%5D&index=relevance&offset=0&limit=24");
  std::vector<std::string> names;
  for (const auto& [name, value] : log[0].headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent"}));
  EXPECT_EQ(log[0].header("User-Agent"), "pellux-team/PelluxLauncher (pellux.example)");
}

// A failure status is followed by the reply body, with the invalid byte replaced by U+FFFD. A 299
// status whose body does not decode is reported as an invalid reply. Adding 1 to kHitWithoutSlug
// skips its opening brace, so a camelCase projectId is spliced in front and decoding fails. A
// second JSON value after the first fails, and so does a limit of 1.0. 64 MiB OR 1 is 67108865
// bytes, one over the ceiling, and that error names the request address. A 1 GiB 500 body is cut
// to 65536 bytes followed by "…".
TEST_F(ModrinthTest, SearchFailuresCarryTheirPrefixes) {
  struct Case {
    Reply reply;
    std::string error;
  } cases[] = {
      {Reply::status_only(404, "introuvable \xff"), "Modrinth HTTP 404 Not Found: introuvable \xEF\xBF\xBD"},
      {Reply::status_only(429, R"({"error":"ratelimited"})"), R"(Modrinth HTTP 429 Too Many Requests: {"error":"ratelimited"})"},
      {Reply::status_only(299, "{}"), "Réponse Modrinth invalide: error decoding response body"},
      {Reply::json_text(std::string(R"({"hits":[{"projectId":"a",)") + (kHitWithoutSlug + 1) +
                        R"(],"offset":0,"limit":1,"totalHits":1})"),
       "Réponse Modrinth invalide: error decoding response body"},
      {Reply::json_text(R"({"hits":[],"offset":0,"limit":1,"totalHits":1} {})"),
       "Réponse Modrinth invalide: error decoding response body"},
      {Reply::json_text(R"({"hits":[],"offset":0,"limit":1.0,"totalHits":1})"),
       "Réponse Modrinth invalide: error decoding response body"},
      // Replies held in memory keep their ceilings: 64 MiB for a reply, 64 KiB of a failure's text.
      {Reply::huge(64ull << 20 | 1),
       "Modrinth inaccessible: Réponse trop volumineuse (plus de 67108864 octets) — " +
           server_.url("/v2/search?query=&facets=%5B%5D&index=relevance&offset=0&limit=24")},
      {Reply::huge(1ull << 30, 500), "Modrinth HTTP 500 Internal Server Error: " + std::string(64 * 1024, 'x') + "…"},
  };
  for (auto& c : cases) {
    // Each new route on the same path overrides the one before.
    server_.route("GET", "/v2/search", c.reply);
    auto result = search_modrinth({});
    ASSERT_FALSE(result.ok()) << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
  // One request per case means no failure was sent twice.
  EXPECT_EQ(server_.count("/v2/search"), std::size(cases));  // nothing retried
}

// Without the fixture, the Modrinth address points at a closed port. The error must begin with the
// prefix and still name the request address.
TEST(ModrinthSearch, UnreachableServiceSaysSoBeforeTheClientText) {
  auto result = search_modrinth({});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Modrinth inaccessible: ")) << result.error();
  EXPECT_NE(result.error().find("/v2/search?query=&facets=%5B%5D"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace pellux::modrinth
