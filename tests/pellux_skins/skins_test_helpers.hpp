#pragma once
// The fake skins service of these suites: a kit server that PELLUX_SKINS_API points at, and the
// memory credential store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pellux_skins/client.hpp"
#include "pellux_skins/test_seams.hpp"
#include "platform/credential_store.hpp"
#include "support/fixture_server.hpp"
#include "support/memory_credential_store.hpp"

namespace pellux::testing {

class SkinsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_credential_store(store);
    skins::testing::forget_listing();  // a listing of an earlier case is never reused
  }
  void TearDown() override {
    platform::set_credential_store(nullptr);
    skins::testing::reset_skin_byte_limit();
  }

  void store_token(const std::string& token = "tok-123") {
    ASSERT_TRUE(store->write(skins::kTokenService, skins::kTokenUser, token).ok());
  }
  bool has_token() { return store->entries().count({std::string(skins::kTokenService), std::string(skins::kTokenUser)}) == 1; }

  // The one request the fake logged.
  LoggedRequest only_request() {
    auto log = server.log();
    EXPECT_EQ(log.size(), 1u);
    return log.empty() ? LoggedRequest{} : log.front();
  }

  FixtureServer server;
  ScopedEnv api{"PELLUX_SKINS_API", server.base_url()};
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
};

// Header names in the order the request carried them.
inline std::vector<std::string> header_names(const LoggedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

inline std::string skin_json(const std::string& filename, const std::string& url) {
  return R"({"filename":")" + filename + R"(","name":"n","model":"steve","url":")" + url + R"(","createdAt":1})";
}

}  // namespace pellux::testing
