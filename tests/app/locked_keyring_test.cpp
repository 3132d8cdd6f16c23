// Every caller that reads a keyring entry, against an entry whose keyring stays locked: the entry
// is there, so the answer is the locked text, never "absent" or "sign in", nothing is sent and
// the entry stays as it was.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "pellux_skins/client.hpp"
#include "pellux_skins/commands.hpp"
#include "platform/credential_store.hpp"
#include "social/client.hpp"
#include "social/credentials.hpp"
#include "support/fixture_server.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_data_home.hpp"

namespace pellux {
namespace {

using pellux::testing::FixtureServer;
using pellux::testing::MemoryCredentialStore;
using pellux::testing::Reply;
using pellux::testing::ScopedEnv;
using pellux::testing::ScopedServiceUrl;

// The failure of any result as (text, kind); a success reads as ("<ok>", Other).
template <class T>
std::pair<std::string, ErrorKind> failure_of(const Result<T>& result) {
  if (result.ok()) return {"<ok>", ErrorKind::Other};
  return {result.error(), result.kind()};
}

struct Caller {
  const char* name;
  MemoryCredentialStore::Key entry;
  std::function<std::pair<std::string, ErrorKind>()> call;
};

const Caller kCallers[] = {
    {"cloud skins command",
     {std::string(skins::kTokenService), std::string(skins::kTokenUser)},
     [] { return failure_of(skins::folders()); }},
    {"cloud skins account check",
     {std::string(skins::kTokenService), std::string(skins::kTokenUser)},
     [] { return failure_of(skins::me()); }},
    {"social session",
     {std::string(social::kSessionService), "uuid-1"},
     [] { return failure_of(social::social_api_request("uuid-1", "friends", nlohmann::json::object())); }},
};

class LockedKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("*", "/*", Reply::json({{"ok", true}, {"data", nullptr}}));
  }
  void TearDown() override { platform::set_credential_store(nullptr); }

  pellux::testing::TempDataHome home;
  FixtureServer server;
  ScopedServiceUrl social_url{net::Service::Social, server.base_url()};
  ScopedEnv skins_url{std::string(skins::kBaseEnv), server.base_url()};
};

TEST_F(LockedKeyring, EveryReaderAnswersTheLockedText) {
  for (const Caller& caller : kCallers) {
    auto store = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(store->write(caller.entry.first, caller.entry.second, "stored").ok());
    store->lock_entry(caller.entry.first, caller.entry.second);
    platform::set_credential_store(store);
    auto [text, kind] = caller.call();
    EXPECT_EQ(text, platform::kLockedEntryText) << caller.name;
    EXPECT_EQ(kind, ErrorKind::Locked) << caller.name;
    EXPECT_EQ(server.request_count(), 0u) << caller.name;
    EXPECT_EQ(store->entries(), (std::map<MemoryCredentialStore::Key, std::string>{{caller.entry, "stored"}}))
        << caller.name;
  }
}

}  // namespace
}  // namespace pellux
