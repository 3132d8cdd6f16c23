#pragma once
// Shared set-up of the social suites: a fresh data folder with an account stored through storage
// (its Minecraft token valid for hours), the memory credential store, the fake social service
// behind PELLUX_SOCIAL_URL, and the client's diagnostic lines captured. After each test no
// captured line may hold a token that the test handed out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "social/client.hpp"
#include "social/test_seams.hpp"
#include "storage/account_store.hpp"
#include "support/fake_social.hpp"
#include "support/fixture_server.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::social {

class SocialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_credential_store(creds);
    testing::set_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(lines_mutex);
      lines.emplace_back(line);
    });
  }

  void TearDown() override {
    testing::set_log_sink(nullptr);
    platform::set_credential_store(nullptr);
    for (const std::string& line : log_lines()) {
      for (const std::string& secret : secrets) {
        if (!secret.empty()) {
          EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
      }
      if (auto session = social.session_of("a")) {
        EXPECT_EQ(line.find(*session), std::string::npos) << line;
      }
    }
  }

  static std::uint64_t in_hours(int hours) {
    auto now = std::chrono::system_clock::now() + std::chrono::hours(hours);
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  }

  // Stores an active account and tells the fake its Minecraft token.
  void add_account(const std::string& uuid, const std::string& username, const std::string& mc_token,
                   nlohmann::json extra = nlohmann::json::object()) {
    records::AccountIndex index;
    records::AccountMeta meta;
    meta.id = meta.uuid = uuid;
    meta.username = username;
    meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
    meta.minecraftExpiresAt = in_hours(3);
    index.accounts.push_back(meta);
    index.activeId = uuid;
    ASSERT_TRUE(storage::save_account_index(index).ok());
    ASSERT_TRUE(storage::save_account_tokens(uuid, {"ms-refresh-" + uuid, mc_token}).ok());
    nlohmann::json user = {{"uuid", uuid}, {"username", username}, {"skinUrl", nullptr}, {"online", true}};
    user.update(extra);
    social.add_player(mc_token, user);
    secrets.push_back(mc_token);
  }

  // A player signed in through the client: a session the fake knows and the own key published.
  void sign_in(const std::string& uuid) {
    add_account(uuid, "Player-" + uuid, "mc-token-" + uuid);
    auto user = social_login();
    ASSERT_TRUE(user.ok()) << user.error();
  }

  // A session stored without a sign-in.
  void store_session(const std::string& uuid, const std::string& token) {
    ASSERT_TRUE(creds->write("PelluxLauncherSocial", uuid, token).ok());
    secrets.push_back(token);
  }

  std::vector<std::string> log_lines() {
    std::lock_guard<std::mutex> lock(lines_mutex);
    return lines;
  }

  std::optional<std::string> entry(std::string_view service, const std::string& user) {
    auto entries = creds->entries();
    auto it = entries.find({std::string(service), user});
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }

  pellux::testing::TempDataHome home;
  std::shared_ptr<pellux::testing::MemoryCredentialStore> creds =
      std::make_shared<pellux::testing::MemoryCredentialStore>();
  pellux::testing::FakeSocialService social;
  pellux::testing::ScopedServiceUrl social_url{net::Service::Social, social.base_url()};
  std::vector<std::string> secrets;  // tokens that no diagnostic line may hold
  std::mutex lines_mutex;
  std::vector<std::string> lines;
};

}  // namespace pellux::social
