/*
 * Gives every accounts-area test one fake server that stands in for the Microsoft token, Xbox
 * Live, XSTS and Minecraft services, with each service's address pointed at it for the fixture's
 * lifetime. SetUp installs a fresh in-memory keyring and fixes the clock, and TearDown removes
 * both so nothing carries into later tests. Tests call serve_chain to route the happy path and
 * store_accounts to seed the index and tokens. They then read results back through index, secret,
 * accounts_file and the server log.
 */
#pragma once
// Fake Microsoft, Xbox Live, XSTS and Minecraft services on one local server, a fresh data folder,
// an in-memory keyring and a fixed clock for every test of the accounts area.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "records/codec.hpp"
#include "storage/account_store.hpp"
#include "support/fixture_server.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_data_home.hpp"
#include "util/time_text.hpp"

namespace pellux::testing {

// The paths the fake services answer on; tests route requests and count them by these.
inline constexpr const char* kTokenPath = "/consumers/oauth2/v2.0/token";
inline constexpr const char* kUserAuthPath = "/user/authenticate";
inline constexpr const char* kXstsPath = "/xsts/authorize";
inline constexpr const char* kLoginPath = "/authentication/login_with_xbox";
inline constexpr const char* kProfilePath = "/minecraft/profile";
inline constexpr const char* kSkinsPath = "/minecraft/profile/skins";

// 2024-05-01T12:00:00.250+00:00
inline constexpr std::uint64_t kNowMs = 1714564800250;
inline constexpr const char* kNowText = "2024-05-01T12:00:00.250+00:00";

class AuthTest : public ::testing::Test {
 protected:
  // The address overrides read server.base_url(), which works because server is declared before
  // them and so is built first. Being declared last, the overrides are also destroyed before the
  // server.
  AuthTest()
      : login_(net::Service::MicrosoftLogin, server.base_url()),
        user_(net::Service::XboxUserAuth, server.base_url()),
        xsts_(net::Service::Xsts, server.base_url()),
        mc_(net::Service::MinecraftServices, server.base_url()) {}

  void SetUp() override {
    creds = std::make_shared<MemoryCredentialStore>();
    platform::set_credential_store(creds);
    set_now_ms(kNowMs);
  }
  void TearDown() override {
    util::testing::set_clock(nullptr);
    platform::set_credential_store(nullptr);
  }

  // Takes signed milliseconds, so a test can set a clock before 1970.
  static void set_now_ms(std::int64_t ms) {
    util::testing::set_clock([ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); });
  }

  // Every service answers the happy path: a profile "Steve" with two skins.
  void serve_chain(nlohmann::json profile = default_profile()) {
    server.route("POST", kTokenPath,
                 Reply::json({{"access_token", "ms-access"}, {"refresh_token", "ms-refresh-2"}}));
    server.route("POST", kUserAuthPath,
                 Reply::json({{"Token", "user-token"}, {"DisplayClaims", {{"xui", {{{"uhs", "hash-1"}}}}}}}));
    server.route("POST", kXstsPath,
                 Reply::json({{"Token", "xsts-token"}, {"DisplayClaims", {{"xui", {{{"xid", "xid-9"}}}}}}}));
    // expires_in is 3600 seconds, which callers store as now plus 3600000 ms.
    server.route("POST", kLoginPath, Reply::json({{"access_token", "mc-access-2"}, {"expires_in", 3600}}));
    server.route("GET", kProfilePath, Reply::json(std::move(profile)));
  }

  static nlohmann::json default_profile() {
    return {{"id", "uuid-1"},
            {"name", "Steve"},
            {"skins",
             {{{"id", "s1"}, {"url", "https://textures/a"}, {"state", "INACTIVE"}},
              {{"id", "s2"}, {"url", "https://textures/b"}, {"state", "ACTIVE"}, {"variant", "SLIM"}}}}};
  }

  // The default expiry is an hour past kNowMs, outside the five-minute refresh margin, so reading
  // such an account makes no request.
  static records::AccountMeta meta(std::string id, std::uint64_t expires_at = kNowMs + 3600000) {
    records::AccountMeta m;
    m.id = id;
    m.username = "Old " + id;
    m.uuid = id;
    m.xuid = "old-xid";
    m.skinUrl = "https://textures/old";
    m.addedAt = "2020-01-01T00:00:00+00:00";
    m.lastRefreshAt = "2020-01-02T00:00:00+00:00";
    m.minecraftExpiresAt = expires_at;
    return m;
  }

  // Stores the accounts (the first active unless told otherwise) with tokens "<id>-refresh" and
  // "<id>-access".
  void store_accounts(std::vector<records::AccountMeta> accounts, std::optional<std::string> active) {
    records::AccountIndex index;
    index.accounts = std::move(accounts);
    index.activeId = std::move(active);
    // An ASSERT in a void helper returns only from the helper; the calling test goes on, but it is
    // marked failed.
    ASSERT_TRUE(storage::save_account_index(index).ok());
    for (const auto& a : index.accounts) {
      ASSERT_TRUE(storage::save_account_tokens(a.id, {a.id + "-refresh", a.id + "-access"}).ok());
    }
  }

  std::string secret(const std::string& id, const std::string& kind) {
    auto entries = creds->entries();
    auto it = entries.find({"PelluxLauncher", id + ":" + kind});
    return it == entries.end() ? "<none>" : it->second;
  }

  // value() throws when the index cannot be loaded, which fails the test.
  records::AccountIndex index() { return storage::load_account_index().value(); }

  std::string accounts_file() {
    // Reads raw bytes, so tests can compare the file exactly before and after an action; a file
    // that cannot be opened reads as empty.
    std::ifstream in(home.launcher_dir() / "accounts.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The logged request to a path (the last one when several).
  LoggedRequest last(std::string_view path) {
    // Returns a default LoggedRequest when no request went to the path.
    LoggedRequest found;
    for (auto& r : server.log()) {
      if (r.path == path) found = r;
    }
    return found;
  }

  TempDataHome home;
  FixtureServer server;
  std::shared_ptr<MemoryCredentialStore> creds;

 private:
  ScopedServiceUrl login_, user_, xsts_, mc_;
};

// Header names of a request, lower-cased, in order.
inline std::vector<std::string> header_names(const LoggedRequest& r) {
  std::vector<std::string> out;
  for (auto& [name, value] : r.headers) {
    std::string lower;
    // Lower-cases ASCII letters only; every other byte passes through unchanged.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "host" || lower == "content-length") continue;  // written by any HTTP client
    out.push_back(lower);
  }
  return out;
}

}  // namespace pellux::testing
