// The catalog request, the pruning of stored keys its reply drives, its failures, and the
// profile lookups built on it.
#include <algorithm>
#include <regex>
#include <set>

#include "support/files.hpp"
#include "catalog_fixture.hpp"
#include "net/test_seams.hpp"
#include "records/codec.hpp"
#include "server_profiles/catalog.hpp"

namespace pellux::server_profiles {
namespace {

using pellux::testing::read_file;
using pellux::testing::write_file;

using pellux::testing::CatalogTest;
using pellux::testing::catalog_json;
using pellux::testing::Keys;
using pellux::testing::profile_json;
using pellux::testing::Reply;

using Catalog = CatalogTest;

// Runs once unforced and once forced. Each run must send exactly one POST with an empty key list
// and exactly these six header names, compared in lower case.
TEST_F(Catalog, RequestCarriesTheStoredKeysAndOnlyOurHeaders) {
  serve_catalog([](const Keys&) { return catalog_json({profile_json("survie", "1.4.0")}); });
  for (bool force : {false, true}) {
    // Clearing the log makes the request count below cover only this one load.
    server.clear_log();
    auto catalog = load_server_catalog(force);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    ASSERT_EQ(catalog->servers.size(), 1u);
    EXPECT_EQ(catalog->servers[0].id, "survie");
    // The first 40 characters of the compact encoding pin the field order and updatedAt written as
    // null.
    EXPECT_EQ(records::to_compact(*catalog).substr(0, 40), R"({"version":2,"updatedAt":null,"servers":)");

    auto requests = catalog_requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, R"({"keys":[]})");
    if (force) {
      // Forcing adds a `_refresh` parameter made of digits only; an unforced load sends no query
      // string at all.
      EXPECT_TRUE(std::regex_match(r.query, std::regex("_refresh=[0-9]+"))) << r.query;
    } else {
      EXPECT_EQ(r.query, "");
    }
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_EQ(r.header("cache-control"), "no-cache, no-store, max-age=0, must-revalidate");
    EXPECT_EQ(r.header("pragma"), "no-cache");
    EXPECT_EQ(r.header("content-type"), "application/json");
    std::set<std::string> names;
    // Header names are lowercased because HTTP treats them case-insensitively. Collecting them in
    // a set proves no header beyond the six was sent.
    for (const auto& [name, value] : r.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      names.insert(lower);
    }
    EXPECT_EQ(names, (std::set<std::string>{"accept", "cache-control", "content-length", "content-type", "host",
                                            "pragma"}));
  }

  // Stored keys go out sorted as loaded; a long list still goes without `Expect:`.
  store_keys(R"(["b", "a"])");
  server.clear_log();
  ASSERT_TRUE(load_server_catalog(false).ok());
  // The file holds ["b","a"], and the body carries ["a","b"].
  EXPECT_EQ(catalog_requests().at(0).body, R"({"keys":["a","b"]})");

  Keys many;
  // 400 keys of 150 repeated letters plus their index make a body of over 60,000 bytes. This is
  // large enough to test that no `Expect:` header is added.
  for (int i = 0; i < 400; ++i) many.push_back(std::string(150, static_cast<char>('a' + i % 26)) + std::to_string(i));
  server.clear_log();
  // fetch_server_catalog takes its key list from the caller and does not read the key file.
  ASSERT_TRUE(fetch_server_catalog(many, false).ok());
  auto r = catalog_requests().at(0);
  EXPECT_FALSE(r.has_header("expect"));
  EXPECT_EQ(r.body, nlohmann::json({{"keys", many}}).dump());
}

TEST_F(Catalog, ValidKeyIndexesPruneTheListTheyAnswered) {
  struct Case {
    const char* indexes;  // the reply's `_validKeyIndexes`, raw
    const char* file;     // the key file afterwards
  } cases[] = {
      {"[]", "[]"},
      {R"([0,0,7,-1,"1",1.5,1.0,1e0,-0])", "[\n  \"a\"\n]"},
      {"[1, 18446744073709551615]", "[\n  \"b\"\n]"},
      {"[1,0]", "[\n  \"a\",\n  \"b\"\n]"},
  };
  // Each case starts from ["a","b"]. The file is rewritten pretty-printed and keeps only keys
  // whose index appears as an in-range integer, in file order. Traced: [1,0] keeps both in their
  // order, and [1, 2^64-1] keeps "b". In the second case only 0 counts, while 7, -1, "1", 1.5, and
  // even 1.0 and 1e0 do not keep "b". [] empties the file.
  for (const Case& c : cases) {
    store_keys(R"(["a","b"])");
    std::string body = std::string(R"({"version":1,"servers":[],"_validKeyIndexes":)") + c.indexes + "}";
    serve_catalog(Reply::json_text(body));
    auto catalog = load_server_catalog(false);
    ASSERT_TRUE(catalog.ok()) << c.indexes << ": " << catalog.error();
    EXPECT_EQ(read_file(keys_file()), c.file) << c.indexes;
  }
}

TEST_F(Catalog, WithoutAnIndexListTheKeyFileIsNotRead) {
  // A folder in the file's place cannot be read, even by root.
  std::filesystem::create_directories(keys_file());
  for (const char* body : {R"({"version":1,"servers":[]})", R"({"version":1,"servers":[],"_validKeyIndexes":null})",
                           R"({"version":1,"servers":[],"_validKeyIndexes":{"0":true}})"}) {
    serve_catalog(Reply::json_text(body));
    auto catalog = fetch_server_catalog({"a", "b"}, false);
    EXPECT_TRUE(catalog.ok()) << body << ": " << catalog.error();
  }
  serve_catalog(Reply::json_text(R"({"version":1,"servers":[],"_validKeyIndexes":[0]})"));
  auto read = fetch_server_catalog({"a", "b"}, false);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().find("Services Pellux"), std::string::npos) << read.error();
  EXPECT_TRUE(std::filesystem::is_directory(keys_file()));
}

TEST_F(Catalog, AListThatChangedMeanwhileIsNotPruned) {
  store_keys(R"(["a","b"])");
  const std::string rewritten = "[\n  \"c\"\n]";
  // The handler rewrites the key file while the request is in flight. The reply's empty index list
  // would drop every key, but the file no longer matches the list that was sent, so it stays as
  // rewritten.
  server.route("POST", "/api/catalog.php", [&](const pellux::testing::LoggedRequest&) {
    write_file(keys_file(), rewritten);
    return Reply::json_text(R"({"version":1,"servers":[],"_validKeyIndexes":[]})");
  });
  ASSERT_TRUE(load_server_catalog(true).ok());
  EXPECT_EQ(read_file(keys_file()), rewritten);

  // A list of the caller's own is never pruned either.
  store_keys(R"(["a","b"])");
  serve_catalog(Reply::json_text(R"({"version":1,"servers":[],"_validKeyIndexes":[]})"));
  // Keys passed in by the caller are not the stored list. The file is left untouched, even in its
  // compact form.
  ASSERT_TRUE(fetch_server_catalog({"a"}, true).ok());
  EXPECT_EQ(read_file(keys_file()), R"(["a","b"])");
}

TEST_F(Catalog, APruningStaysDoneWhenTheCatalogIsInvalid) {
  store_keys(R"(["a","b"])");
  // Pruning happens before the reply is checked: the string version makes decoding fail, yet the
  // file has already been cut down to "b".
  serve_catalog(Reply::json_text(R"({"version":"deux","servers":[],"_validKeyIndexes":[1]})"));
  auto catalog = load_server_catalog(false);
  ASSERT_FALSE(catalog.ok());
  EXPECT_TRUE(catalog.error().starts_with("Réponse Pellux invalide: ")) << catalog.error();
  EXPECT_EQ(read_file(keys_file()), "[\n  \"b\"\n]");
}

// Every reply that carries a body holds an empty index list that would prune both keys. Each
// failure must nevertheless leave the file byte for byte as stored.
TEST_F(Catalog, FailuresLeaveTheKeysAlone) {
  const std::string pruning = R"({"version":1,"servers":[],"_validKeyIndexes":[]})";
  const std::string closed = "http://127.0.0.1:" + std::to_string(pellux::testing::closed_port());
  struct Case {
    std::string base;  // empty: the fixture server
    Reply reply;
    std::string text;  // exact, or a prefix when it ends with ": "
  } cases[] = {
      {"http://[bad/", Reply::json_text(pruning), "URL services Pellux invalide: "},
      {"ftp://127.0.0.1", Reply::json_text(pruning), "Client HTTP Pellux invalide: "},
      {closed, Reply::json_text(pruning), "Services Pellux indisponibles: "},
      {"", Reply::status_only(503, pruning), "Services Pellux HTTP 503 Service Unavailable"},
      {"", Reply::status_only(599, pruning), "Services Pellux HTTP 599 <unknown status code>"},
      {"", Reply::json_text("[]"), "Réponse Pellux invalide: "},
      {"", Reply::json_text(pruning + " x"), "Réponse Pellux invalide: error decoding response body"},
      {"", Reply::text("<html>"), "Réponse Pellux invalide: error decoding response body"},
  };
  for (Case& c : cases) {
    store_keys(R"(["a","b"])");
    serve_catalog(std::move(c.reply));
    // The override is undone at the end of each iteration; an empty base keeps the fixture server.
    pellux::testing::ScopedServiceUrl override_url(net::Service::Services, c.base.empty() ? server.base_url() : c.base);
    auto catalog = load_server_catalog(true);
    ASSERT_FALSE(catalog.ok()) << c.text;
    if (c.text.ends_with(": ")) {
      EXPECT_TRUE(catalog.error().starts_with(c.text)) << catalog.error();
      EXPECT_GT(catalog.error().size(), c.text.size()) << catalog.error();
    } else {
      EXPECT_EQ(catalog.error(), c.text);
    }
    EXPECT_EQ(read_file(keys_file()), R"(["a","b"])") << c.text;
  }
}

TEST_F(Catalog, AReplyHeldPastEightSecondsIsUnavailable) {
  store_keys(R"(["a"])");
  // The stalled reply must end as unavailable instead of hanging the load, and the keys stay
  // untouched.
  serve_catalog(Reply::stall());
  auto catalog = load_server_catalog(false);
  ASSERT_FALSE(catalog.ok());
  EXPECT_TRUE(catalog.error().starts_with("Services Pellux indisponibles: ")) << catalog.error();
  EXPECT_EQ(read_file(keys_file()), R"(["a"])");
}

TEST(CatalogHttps, TheCatalogComesOverHttpsWithTheTestCa) {
  // This test uses no fixture: it sets up its own data home and HTTPS server.
  pellux::testing::TempDataHome home;
  pellux::testing::FixtureServer server(pellux::testing::FixtureServer::Scheme::Https);
  server.route("POST", "/api/catalog.php", Reply::json(catalog_json({profile_json("survie")})));
  pellux::testing::ScopedServiceUrl services(net::Service::Services, server.base_url());
  pellux::testing::trust_test_ca();
  auto catalog = load_server_catalog(true);
  // The CA is reset before the assertions so that an early ASSERT return cannot leave it trusted.
  // It also makes the second load run without it.
  net::testing::set_trusted_ca("");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  ASSERT_EQ(catalog->servers.size(), 1u);
  EXPECT_EQ(catalog->servers[0].id, "survie");

  // Without the test CA the same host is refused.
  auto untrusted = load_server_catalog(true);
  ASSERT_FALSE(untrusted.ok());
  EXPECT_TRUE(untrusted.error().starts_with("Services Pellux indisponibles: ")) << untrusted.error();
}

TEST_F(Catalog, ProfileLookupsAlwaysForceAFreshCatalog) {
  nlohmann::json first = profile_json("survie", "1");
  nlohmann::json second = profile_json("survie", "2");
  // The catalog lists "autre", then two survie entries; the lookup takes the first survie, version
  // "1".
  serve_catalog([&](const Keys&) { return catalog_json({profile_json("autre"), first, second}); });

  auto found = find_server_profile("survie");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->pack.version, "1");
  EXPECT_TRUE(catalog_requests().at(0).param("_refresh").has_value());

  struct Case {
    const char* id;
    const char* find_text;
  } missing[] = {
      {"Survie", "Profil serveur introuvable ou clé d'accès manquante: Survie"},
      {"survie ", "Profil serveur introuvable ou clé d'accès manquante: survie "},
  };
  // Ids match exactly, so case and a trailing space matter. find names the id in its text, while
  // require gives only the generic access text.
  for (const Case& c : missing) {
    auto none = find_server_profile(c.id);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), c.find_text);
    auto denied = require_server_profile_access(c.id);
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), "Ce profil nécessite une clé d'accès valide.");
  }
  EXPECT_TRUE(require_server_profile_access("survie").ok());

  serve_catalog(Reply::status_only(500));
  // On an HTTP 500, find passes the service error through, but require still reports a missing
  // access key.
  EXPECT_EQ(find_server_profile("survie").error(), "Services Pellux HTTP 500 Internal Server Error");
  EXPECT_EQ(require_server_profile_access("survie").error(), "Ce profil nécessite une clé d'accès valide.");
}

}  // namespace
}  // namespace pellux::server_profiles
