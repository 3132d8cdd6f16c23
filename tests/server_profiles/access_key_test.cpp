// Adding an access key: trimming and the byte limit, the known key, and the two forced catalog
// requests that decide whether the key opens something new.
#include <algorithm>
#include <atomic>

#include "support/files.hpp"
#include "catalog_fixture.hpp"
#include "server_profiles/access_key_command.hpp"

namespace pellux::server_profiles {
namespace {

using pellux::testing::read_file;
using pellux::testing::write_file;

using pellux::testing::CatalogTest;
using pellux::testing::catalog_json;
using pellux::testing::Keys;
using pellux::testing::profile_json;

using AccessKey = CatalogTest;

// A linear search over the keys of one request.
bool has(const Keys& keys, const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// `k1` opens `survie` and `k2` nothing; `vieux` opens `ancien`; any 160-byte key opens `long`.
nlohmann::json catalog_for(const Keys& keys) {
  // Profiles are pushed in a fixed order whatever the key order: ancien, then survie, then one per
  // 160-byte key.
  std::vector<nlohmann::json> servers;
  if (has(keys, "vieux")) servers.push_back(profile_json("ancien"));
  if (has(keys, "k1")) servers.push_back(profile_json("survie", "1.4.0"));
  for (const std::string& k : keys) {
    if (k.size() == 160) servers.push_back(profile_json("long"));
  }
  return catalog_json(servers);
}

TEST_F(AccessKey, BlankAndOverlongKeysAreRefusedBeforeAnyRequest) {
  serve_catalog(catalog_for);
  // 81 copies of a two-byte UTF-8 character make only 81 characters but 162 bytes, over the
  // 160-byte limit, so the limit is counted in bytes.
  std::string e81;
  for (int i = 0; i < 81; ++i) e81 += "é";
  struct Case {
    std::string key;
    const char* text;
  } cases[] = {
      {"", "Entre une clé d'accès."},
      {" \n\t\u3000 ", "Entre une clé d'accès."},
      {e81, "Clé d'accès invalide."},
      {" " + std::string(161, 'x') + " ", "Clé d'accès invalide."},
  };
  // Whitespace, including the ideographic space U+3000, is trimmed first. A blank key therefore
  // reads as empty, and the padded 161-byte key fails on length after trimming.
  for (const Case& c : cases) {
    auto added = add_server_access_key_body(c.key);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error(), c.text);
  }
  // Validation comes before any request and any write, so a refused key leaves no catalog call and
  // no keys file.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(keys_file()));
}

TEST_F(AccessKey, AKeyOpeningANewProfileIsStoredTrimmed) {
  serve_catalog(catalog_for);
  // Two accepted keys: one padded with spaces, a newline and a tab, and one exactly at the
  // 160-byte limit. The file and log are cleared each round so each round starts with no stored
  // key.
  for (std::string key : {std::string(" \n k1\t "), std::string(160, 'z')}) {
    std::filesystem::remove(keys_file());
    server.clear_log();
    auto added = add_server_access_key_body(key);
    ASSERT_TRUE(added.ok()) << added.error();
    ASSERT_EQ(added->servers.size(), 1u);
    std::string trimmed = key.size() == 160 ? key : "k1";
    // The written file is pretty-printed with a two-space indent, unlike the compact text
    // store_keys writes.
    EXPECT_EQ(read_file(keys_file()), "[\n  \"" + trimmed + "\"\n]");
    // Before (no key, empty catalog), then after.
    auto requests = catalog_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"keys":[]})");
    EXPECT_EQ(requests[1].body, R"({"keys":[")" + trimmed + R"("]})");
    // Both requests carry a _refresh query parameter; only its presence is checked.
    for (const auto& r : requests) EXPECT_TRUE(r.param("_refresh").has_value());
  }
}

TEST_F(AccessKey, AKnownKeyMakesOneForcedRequest) {
  // The key is already stored, so a single request with the stored list is made and the compact
  // file is left untouched.
  store_keys(R"(["k1"])");
  serve_catalog(catalog_for);
  auto added = add_server_access_key_body("  k1 ");
  ASSERT_TRUE(added.ok()) << added.error();
  ASSERT_EQ(added->servers.size(), 1u);
  EXPECT_EQ(added->servers[0].id, "survie");
  auto requests = catalog_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"keys":["k1"]})");
  EXPECT_TRUE(requests[0].param("_refresh").has_value());
  EXPECT_EQ(read_file(keys_file()), R"(["k1"])");
}

TEST_F(AccessKey, AKeyOpeningNothingNewIsNotStored) {
  store_keys(R"(["k1"])");
  serve_catalog(catalog_for);
  // k2 opens nothing, so both requests return only survie. The key is refused and the file keeps
  // only k1.
  auto added = add_server_access_key_body("k2");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "Clé invalide ou aucun nouveau profil associé à cette clé.");
  auto requests = catalog_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"keys":["k1"]})");
  EXPECT_EQ(requests[1].body, R"({"keys":["k1","k2"]})");
  for (const auto& r : requests) EXPECT_TRUE(r.param("_refresh").has_value());
  EXPECT_EQ(read_file(keys_file()), R"(["k1"])");

  // With no key and an empty catalog both times, nothing is new either.
  std::filesystem::remove(keys_file());
  EXPECT_FALSE(add_server_access_key_body("k2").ok());
  EXPECT_FALSE(std::filesystem::exists(keys_file()));
}

TEST_F(AccessKey, AKeyPrunedByTheFirstRequestIsWrittenBackWithTheNewOne) {
  store_keys(R"(["vieux"])");
  // Only the first request, sending vieux alone, gets an empty _validKeyIndexes list. The file
  // still ends holding both keys, the new one first.
  serve_catalog([](const Keys& keys) {
    nlohmann::json reply = catalog_for(keys);
    if (keys == Keys{"vieux"}) reply["_validKeyIndexes"] = nlohmann::json::array();
    return reply;
  });
  auto added = add_server_access_key_body("k1");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(read_file(keys_file()), "[\n  \"k1\",\n  \"vieux\"\n]");
}

TEST_F(AccessKey, ACatalogFailureStoresNothing) {
  store_keys(R"(["k1"])");
  std::atomic<int> calls = 0;
  // Replaces the catalog route: the first call succeeds and the second gets a bare 502, so the
  // error text is built from that status and the stored keys stay as they were.
  server.route("POST", "/api/catalog.php", [&](const pellux::testing::LoggedRequest&) {
    return ++calls == 1 ? pellux::testing::Reply::json(catalog_for({"k1"}))
                        : pellux::testing::Reply::status_only(502);
  });
  auto added = add_server_access_key_body("k3");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "Services Pellux HTTP 502 Bad Gateway");
  EXPECT_EQ(read_file(keys_file()), R"(["k1"])");
}

}  // namespace
}  // namespace pellux::server_profiles
