// Every service client against replies whose text is far larger than any error should be: a
// success that is no JSON, and a refusal of invalid UTF-8. The error a client gives holds at most
// 64 KiB of the reply, whatever the status.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "auth/xbox_chain.hpp"
#include "modrinth/search.hpp"
#include "net/http.hpp"
#include "pellux_skins/client.hpp"
#include "pellux_skins/commands.hpp"
#include "platform/credential_store.hpp"
#include "server_profiles/catalog.hpp"
#include "social/credentials.hpp"
#include "social/friends.hpp"
#include "support/fixture_server.hpp"
#include "support/memory_credential_store.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_data_home.hpp"
#include "updater/check.hpp"

namespace pellux {
namespace {

using pellux::testing::FixtureServer;
using pellux::testing::Reply;
using pellux::testing::ScopedEnv;
using pellux::testing::ScopedServiceUrl;

constexpr std::uint64_t kHugeBody = 60ull << 20;
// Room for a client's own words around the reply's text.
constexpr std::size_t kWordsRoom = 512;

// 60 MiB of text with a success status.
Reply huge_text() {
  Reply reply = Reply::huge(kHugeBody, 200);
  reply.content_type = "text/plain";
  return reply;
}

template <class T>
std::string error_of(const Result<T>& result) {
  if (result.ok()) {
    ADD_FAILURE() << "succeeded";
    return {};
  }
  return result.error();
}

class ReplyTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    creds = std::make_shared<pellux::testing::MemoryCredentialStore>();
    platform::set_credential_store(creds);
    ASSERT_TRUE(creds->write(social::kSessionService, "uuid-1", "session").ok());
  }
  void TearDown() override { platform::set_credential_store(nullptr); }

  // Every client's request, whatever its address, gets `reply`.
  void answer_all(const Reply& reply) {
    server.clear_routes();
    server.route("*", "/*", reply);
  }

  pellux::testing::TempDataHome home;
  std::shared_ptr<pellux::testing::MemoryCredentialStore> creds;
  FixtureServer server;
  ScopedServiceUrl social_url{net::Service::Social, server.base_url()};
  ScopedEnv skins_url{std::string(skins::kBaseEnv), server.base_url()};
  ScopedServiceUrl services_url{net::Service::Services, server.base_url()};
  ScopedServiceUrl modrinth_url{net::Service::Modrinth, server.base_url()};
  ScopedServiceUrl xbox_url{net::Service::XboxUserAuth, server.base_url()};
};

struct Client {
  const char* name;
  std::function<std::string()> call;
};

const Client kClients[] = {
    {"social", [] { return error_of(social::social_search("uuid-1", "alex")); }},
    {"cloud skins", [] { return error_of(skins::login("alex", "secret")); }},
    {"catalog", [] { return error_of(server_profiles::fetch_server_catalog({}, false)); }},
    {"modrinth", [] { return error_of(modrinth::search_modrinth({})); }},
    {"update check", [] { return error_of(updater::check_launcher_update("1.0.0")); }},
    {"xbox", [] { return error_of(auth::xbox_minecraft_login_chain("ms")); }},
};

TEST_F(ReplyTexts, EveryClientKeepsAtMost64KiBOfAReply) {
  const Reply replies[] = {
      huge_text(),
      Reply::status_only(500, std::string(100 * 1024, '\xff')),
      Reply::json_text(R"({"ok":false,"error":")" + std::string(200 * 1024, 'e') + R"("})"),
      // JSON of the wrong shape, whose reader's error quotes the huge value.
      Reply::json_text(R"({"ok":true,"data":")" + std::string(200 * 1024, 'd') + R"("})"),
  };
  for (const Reply& reply : replies) {
    answer_all(reply);
    for (const Client& client : kClients) {
      std::string error = client.call();
      EXPECT_FALSE(error.empty()) << client.name << ", status " << reply.status;
      EXPECT_LE(error.size(), net::kErrorBodyLimit + kWordsRoom) << client.name << ", status " << reply.status;
    }
  }
}

// The reply is held once: its text is neither converted nor copied whole on its way to the error.
TEST_F(ReplyTexts, ANonJsonSuccessIsHeldOnce) {
  answer_all(huge_text());
  const long before = pellux::testing::rss_kib();
  pellux::testing::reset_peak_rss();
  std::string error = error_of(social::social_search("uuid-1", "alex"));
  const long peak = pellux::testing::peak_rss_kib();
  EXPECT_EQ(error, "Réponse Pellux Social invalide (200 OK): " + std::string(net::kErrorBodyLimit, 'x') + "…");
  ASSERT_GT(before, 0);
  EXPECT_LT(peak - before, static_cast<long>(2 * kHugeBody / 1024)) << "peak " << peak << " KiB, before " << before;
}

}  // namespace
}  // namespace pellux
