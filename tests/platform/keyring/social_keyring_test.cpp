// The social sign-in against the real Secret Service: the session and the own key land in the
// keyring under the account's uuid; a second sign-in replaces the session and keeps the key.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "social/client.hpp"
#include "storage/account_store.hpp"
#include "support/fake_social.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_data_home.hpp"
#include "util/base64.hpp"
#include "util/random.hpp"

using namespace pellux;

TEST(SocialKeyring, SignInStoresTheSessionAndTheOwnKey) {
  pellux::testing::TempDataHome home;
  platform::set_credential_store(nullptr);
  pellux::testing::FakeSocialService social;
  pellux::testing::ScopedServiceUrl url(net::Service::Social, social.base_url());
  // A random uuid keeps the keyring entries of different runs apart.
  std::string uuid = util::random_uuid_v4();
  std::string mc_token = "mc-" + util::random_uuid_v4();

  records::AccountIndex index;
  records::AccountMeta meta;
  meta.id = meta.uuid = uuid;
  meta.username = "Alex";
  meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
  // The Minecraft expiry is stored in milliseconds since the epoch, three hours after now.
  meta.minecraftExpiresAt = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          (std::chrono::system_clock::now() + std::chrono::hours(3)).time_since_epoch())
          .count());
  index.accounts.push_back(meta);
  index.activeId = uuid;
  ASSERT_TRUE(storage::save_account_index(index).ok());
  ASSERT_TRUE(storage::save_account_tokens(uuid, {"ms-refresh", mc_token}).ok());
  // The fake resolves this player from the stored Minecraft token.
  social.add_player(mc_token, {{"uuid", uuid}, {"username", "Alex"}, {"online", true}});

  auto store = platform::credential_store();
  auto user = social::social_login();
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->uuid, uuid);
  auto session = store->read("PelluxLauncherSocial", uuid);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(*session, social.session_of(uuid));
  auto own = store->read("PelluxLauncherSocialE2EE", uuid);
  ASSERT_TRUE(own.ok()) << own.error();
  // The own key is stored base64-encoded and decodes to 32 bytes.
  EXPECT_EQ(util::base64_decode(*own).value().size(), 32u);
  // The published key is kept so the second sign-in can be checked against it.
  auto published = social.public_key_of(uuid);

  ASSERT_TRUE(social::social_login().ok());
  // A second sign-in stores a new session in place of the first.
  EXPECT_NE(store->read("PelluxLauncherSocial", uuid).value(), *session);
  EXPECT_EQ(store->read("PelluxLauncherSocial", uuid).value(), social.session_of(uuid));
  // The own key and the key published to the server stay the same across sign-ins.
  EXPECT_EQ(store->read("PelluxLauncherSocialE2EE", uuid).value(), *own);
  EXPECT_EQ(social.public_key_of(uuid), published);

  // A user with no entry reads as NotFound and not as some other failure.
  EXPECT_EQ(store->read("PelluxLauncherSocialE2EE", "never-" + uuid).kind(), ErrorKind::NotFound);
  // The test's entries are removed from the real keyring, then the account body.
  for (const char* service : {"PelluxLauncherSocial", "PelluxLauncherSocialE2EE"}) {
    EXPECT_TRUE(store->remove(service, uuid).ok());
  }
  EXPECT_TRUE(storage::remove_account_body(uuid).ok());
}
