// The catalog and profile commands as pellux-invoke prints them, against a fake catalog in which
// the key `k1` opens the profile `survie`.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/files.hpp"
#include "catalog_fixture.hpp"

namespace {

using pellux::testing::read_file;
using pellux::testing::write_file;

using pellux::testing::catalog_json;
using pellux::testing::Keys;
using pellux::testing::profile_json;

// The printed line; the data folder and the services address come from this process's environment.
std::string invoke(const std::string& command, const std::string& args) {
  // The tool path is pasted into the command as a string literal, and the command and its
  // arguments sit in single quotes so the shell hands each over as one argument. DISPLAY is unset
  // for the child and its standard error is dropped, so only the printed reply line is compared.
  std::string line = "env -u DISPLAY '" PELLUX_INVOKE_TOOL "' '" + command + "' '" + args + "' 2>/dev/null";
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  // A failed popen returns the empty string, which no expectation below matches, so the test fails
  // instead of crashing.
  if (!pipe) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

using CatalogInvoke = pellux::testing::CatalogTest;

TEST_F(CatalogInvoke, KeysCatalogAndProfileCommands) {
  // The fake catalog adds survie only when the posted keys include exactly "k1"; any other key set
  // gets an empty server list.
  serve_catalog([](const Keys& keys) {
    nlohmann::json reply = {{"version", 2}, {"servers", nlohmann::json::array()}};
    for (const std::string& k : keys) {
      if (k == "k1") {
        nlohmann::json survie = profile_json("survie", "1.4.0");
        reply["servers"].push_back(survie);
      }
    }
    return reply;
  });

  // No key is stored yet, so the list is empty and no query string is sent. The printed JSON
  // carries updatedAt as null though the reply had no such field.
  EXPECT_EQ(invoke("get_server_catalog", R"({"force":false})"), "OK {\"version\":2,\"updatedAt\":null,\"servers\":[]}\n");
  ASSERT_EQ(catalog_requests().size(), 1u);
  EXPECT_EQ(catalog_requests()[0].query, "");

  std::string e81;
  for (int i = 0; i < 81; ++i) e81 += "é";
  // The JSON key decodes to space, newline, space and counts as blank. The 81 é copies are refused
  // as invalid, and k2, which the fake answers with no profile, is refused too. None of the three
  // creates the key file.
  EXPECT_EQ(invoke("add_server_access_key", R"({"key":" \n "})"), "ERR \"Entre une clé d'accès.\"\n");
  EXPECT_EQ(invoke("add_server_access_key", R"({"key":")" + e81 + R"("})"), "ERR \"Clé d'accès invalide.\"\n");
  EXPECT_EQ(invoke("add_server_access_key", R"({"key":"k2"})"),
            "ERR \"Clé invalide ou aucun nouveau profil associé à cette clé.\"\n");
  EXPECT_FALSE(std::filesystem::exists(keys_file()));

  // Leading and trailing spaces are trimmed before storing, so the file holds just "k1".
  std::string added = invoke("add_server_access_key", R"({"key":"  k1 "})");
  EXPECT_TRUE(added.starts_with(R"(OK {"version":2,"updatedAt":null,"servers":[{"id":"survie",)")) << added;
  EXPECT_EQ(read_file(keys_file()), "[\n  \"k1\"\n]");

  // Survie is now reachable but not installed, so its installed fields are null and 1.4.0 counts
  // as an available update.
  EXPECT_EQ(invoke("get_server_profile_status", R"({"profileId":"survie"})"),
            "OK {\"installed\":false,\"instanceId\":null,\"installedVersion\":null,\"latestVersion\":\"1.4.0\","
            "\"updateAvailable\":true}\n");
  EXPECT_EQ(invoke("open_server_profile_folder", R"({"profileId":"survie"})"), "ERR \"Profil non installé.\"\n");
  // Ghost is not in the catalog that k1 opens, so both commands give the access-key text.
  EXPECT_EQ(invoke("get_server_profile_status", R"({"profileId":"ghost"})"),
            "ERR \"Ce profil nécessite une clé d'accès valide.\"\n");
  EXPECT_EQ(invoke("open_server_profile_folder", R"({"profileId":"ghost"})"),
            "ERR \"Ce profil nécessite une clé d'accès valide.\"\n");

  {
    pellux::testing::ScopedServiceUrl closed(pellux::net::Service::Services,
                                             "http://127.0.0.1:" + std::to_string(pellux::testing::closed_port()));
    std::string out = invoke("get_server_catalog", R"({"force":true})");
    EXPECT_TRUE(out.starts_with("ERR \"Services Pellux indisponibles: ")) << out;
  }
  {
    pellux::testing::ScopedServiceUrl bad(pellux::net::Service::Services, "http://[bad/");
    std::string out = invoke("get_server_catalog", R"({"force":true})");
    EXPECT_TRUE(out.starts_with("ERR \"URL services Pellux invalide: ")) << out;
  }
}

}  // namespace
