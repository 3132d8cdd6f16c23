// The two status command bodies: offline answers with their diagnostic lines, the default port,
// a failing task, and the live command's profile lookup.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "records/server_status.hpp"
#include "server_profiles/status_commands.hpp"
#include "status_fakes.hpp"

namespace pellux::server_profiles {
namespace {

using namespace testing;

class StatusCommandsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeResolver> dns = std::make_shared<FakeResolver>();
  ScopedResolver installed{dns};
};

records::ServerProfile profile_at(std::optional<records::ServerEndpoint> server, std::string version = "1.20.4") {
  records::ServerProfile profile;
  profile.id = "survie";
  profile.minecraftVersion = std::move(version);
  profile.server = std::move(server);
  return profile;
}

ProfileLookup finds(records::ServerProfile profile) {
  return [profile](const std::string& id) -> Result<records::ServerProfile> {
    if (id != profile.id) return fail(ErrorKind::NotFound, "Profil serveur introuvable ou clé d'accès manquante: " + id);
    return profile;
  };
}

TEST_F(StatusCommandsTest, LiveStatusOfAnAnsweringServer) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  dns->hosts["mc.test"] = {"127.0.0.1"};
  ::testing::internal::CaptureStderr();
  auto status = get_server_live_status_body("survie", finds(profile_at(records::ServerEndpoint{"mc.test", server.port()})));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(records::serialize_server_live_status(*status), R"({"online":true,"playersOnline":3,"playersMax":20})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].protocol, 765);
}

TEST_F(StatusCommandsTest, LiveStatusOfAProfileWithoutServerProbesNothing) {
  ::testing::internal::CaptureStderr();
  auto status = get_server_live_status_body("survie", finds(profile_at(std::nullopt)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(records::serialize_server_live_status(*status), R"({"online":false,"playersOnline":0,"playersMax":0})");
  EXPECT_TRUE(dns->address_calls().empty());
}

TEST_F(StatusCommandsTest, LiveStatusFailsOnlyWhenTheProfileIsMissing) {
  auto status = get_server_live_status_body("ghost", finds(profile_at(std::nullopt)));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Profil serveur introuvable ou clé d'accès manquante: ghost");
}

TEST_F(StatusCommandsTest, ProbeFailuresAreOfflineWithALine) {
  ::testing::internal::CaptureStderr();
  auto live = get_server_live_status_body("survie", finds(profile_at(records::ServerEndpoint{"mc.test", std::nullopt})));
  auto direct = get_direct_server_status_body("mc.test", std::nullopt);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(live);
  EXPECT_EQ(records::serialize_server_live_status(*live), R"({"online":false,"playersOnline":0,"playersMax":0})");
  EXPECT_EQ(records::serialize_direct_server_status(direct),
            R"({"online":false,"playersOnline":0,"playersMax":0,"motd":null})");
  const std::string why = "DNS mc.test sans A/AAAA et SRV _minecraft._tcp.mc.test introuvable: Domain name not found";
  EXPECT_EQ(log, "[Pellux Launcher] Ping serveur mc.test:25565 impossible: " + why +
                     "\n[Pellux Launcher] Ping serveur épinglé mc.test:25565 impossible: " + why + "\n");
}

TEST_F(StatusCommandsTest, DefaultPortIs25565AndTheGivenOneIsKept) {
  ::testing::internal::CaptureStderr();
  (void)get_server_live_status_body("survie", finds(profile_at(records::ServerEndpoint{"a.test", std::nullopt})));
  (void)get_direct_server_status_body("b.test", std::nullopt);
  (void)get_direct_server_status_body("c.test", std::uint16_t{0});
  ::testing::internal::GetCapturedStderr();
  using Call = std::pair<std::string, std::uint16_t>;
  EXPECT_EQ(dns->address_calls(), (std::vector<Call>{{"a.test", 25565}, {"b.test", 25565}, {"c.test", 0}}));
}

TEST_F(StatusCommandsTest, AFailingTaskIsOfflineWithItsOwnLine) {
  dns->throws = true;
  ::testing::internal::CaptureStderr();
  auto live = get_server_live_status_body("survie", finds(profile_at(records::ServerEndpoint{"mc.test", 25565})));
  auto direct = get_direct_server_status_body("mc.test", 25565);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Pellux Launcher] Tâche ping serveur échouée: résolveur en panne\n"
            "[Pellux Launcher] Tâche ping serveur épinglé échouée: résolveur en panne\n");
  ASSERT_TRUE(live);
  EXPECT_FALSE(live->online);
  EXPECT_FALSE(direct.online);
}

TEST_F(StatusCommandsTest, DirectStatusOfALegacyOnlyServerKeepsMotdNull) {
  FakeMinecraftServer server(answer(closes(), Reply{legacy_reply(legacy_text(u"0", u"20"))}));
  dns->hosts["old.test"] = {"127.0.0.1"};
  auto status = get_direct_server_status_body("old.test", server.port());
  EXPECT_EQ(records::serialize_direct_server_status(status),
            R"({"online":true,"playersOnline":0,"playersMax":20,"motd":null})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].protocol, -1);
  EXPECT_TRUE(requests[1].legacy);
}

}  // namespace
}  // namespace pellux::server_profiles
