// Callers that create an entry when there is none, against a real keyring whose entry sits in a
// locked collection: each refuses with the locked text and writes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "locked_collection.hpp"
#include "platform/credential_store.hpp"
#include "social/credentials.hpp"
#include "social/e2ee.hpp"
#include "social/e2ee_keys.hpp"
#include "storage/account_store.hpp"
#include "support/fake_social.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_data_home.hpp"
#include "util/base64.hpp"
#include "util/random.hpp"

using namespace pellux;

namespace {

// The public key of a secret made of one repeated byte.
Result<std::string> public_key_of(char fill) {
  // The secret is filled with one byte so the two keys below differ only by that fill byte.
  social::SecretKey secret;
  std::memset(secret.data(), fill, secret.size());
  return social::e2ee_public_key_base64(secret);
}

// This is the exact text every caller is expected to pass through when the entry's collection is
// locked.
const std::string kLocked = "Trousseau verrouillé : l'entrée existe mais son trousseau n'a pas été déverrouillé.";

class LockedEntries : public ::testing::Test {
 protected:
  // The store is reset before the collection check, so each test reads through the process-wide
  // Secret Service store.
  void SetUp() override {
    platform::set_credential_store(nullptr);
    ASSERT_TRUE(locked.ready());
  }
  // The store is reset again so no store set during a test leaks into later tests.
  void TearDown() override { platform::set_credential_store(nullptr); }

  pellux::testing::TempDataHome home;
  // This holds the per-bus file lock while the test runs and deletes its collection when
  // destroyed.
  pellux::testing::LockedCollection locked;
  std::string uuid = util::random_uuid_v4();
};

TEST_F(LockedEntries, OwnKeyIsNotCreatedAgain) {
  // An own key already exists, but only inside the collection that is locked next.
  locked.add(std::string(social::kSelfKeyService), uuid, util::base64_encode(std::string(32, 'k')));
  locked.lock();
  // Here the loader must report the lock instead of treating the key as absent and creating a new
  // one.
  auto key = social::load_local_e2ee_key(uuid);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), kLocked);
  // Exactly one item remains: nothing was added beside the locked one.
  EXPECT_EQ(locked.count(std::string(social::kSelfKeyService), uuid), 1u);
}

TEST_F(LockedEntries, FriendPinIsNotReplacedByTheServedKey) {
  pellux::testing::FakeSocialService social;
  pellux::testing::ScopedServiceUrl url(net::Service::Social, social.base_url());
  const std::string friend_uuid = util::random_uuid_v4();
  const std::string session = "session-" + uuid;
  social.add_session(uuid, session);
  // The session is written to the open keyring so the social calls below reach the fake server.
  ASSERT_TRUE(platform::credential_store()->write(social::kSessionService, uuid, session).ok());
  // The own key is created in the open keyring, away from the locked collection.
  ASSERT_TRUE(social::load_local_e2ee_key(uuid).ok());
  auto pinned = public_key_of('p');
  auto served = public_key_of('s');
  // Peer pins are keyed by "<own uuid>:<friend uuid>".
  const std::string pin_user = uuid + ":" + friend_uuid;
  locked.add(std::string(social::kPeerKeyService), pin_user, *pinned);
  locked.lock();
  // The server now serves a key that differs from the pinned one.
  social.set_public_key(friend_uuid, *served);

  // Fetching the friend's key must refuse instead of pinning the served key in place of the locked
  // one.
  auto key = social::social_get_friend_public_key(uuid, friend_uuid);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), kLocked);
  // Encrypting to that friend fails the same way, because it needs the pin.
  auto sealed = social::encrypt_text_body(uuid, friend_uuid, "bonjour");
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error(), kLocked);
  EXPECT_EQ(locked.count(std::string(social::kPeerKeyService), pin_user), 1u);

  locked.unlock();
  // After unlocking, the pin still holds its original value.
  EXPECT_EQ(platform::credential_store()->read(social::kPeerKeyService, pin_user).value(), *pinned);
  // This removes the entries written to the open keyring under the account's uuid; the locked
  // collection's items go away with its fixture.
  for (const char* service : {"PelluxLauncherSocial", "PelluxLauncherSocialE2EE", "PelluxLauncherSocialE2EEPeer"}) {
    (void)platform::credential_store()->remove(service, uuid);
  }
}

TEST_F(LockedEntries, RefreshTokenIsReportedLockedAndNotOverwritten) {
  locked.add("PelluxLauncher", uuid + ":ms-refresh", "M.kept");
  locked.lock();
  // The refresh token is locked, so loading reports that and not a missing entry.
  auto tokens = storage::load_account_tokens(uuid);
  ASSERT_FALSE(tokens.ok());
  EXPECT_EQ(tokens.error(), kLocked);
  auto saved = storage::save_account_tokens(uuid, {"M.new", "eyJ.new"});
  ASSERT_FALSE(saved.ok());
  // Saving wraps the locked text in its own prefix.
  EXPECT_EQ(saved.error(), "Impossible d'enregistrer le refresh token Microsoft: " + kLocked);
  EXPECT_EQ(locked.count("PelluxLauncher", uuid + ":ms-refresh"), 1u);
  // No access token was written, which shows the save stops at the refresh token.
  EXPECT_EQ(locked.count("PelluxLauncher", uuid + ":mc-access"), 0u);
}

TEST_F(LockedEntries, MinecraftTokenIsReportedLockedNotMissing) {
  // The refresh token is readable in the open keyring; only the access token is locked.
  ASSERT_TRUE(platform::credential_store()->write("PelluxLauncher", uuid + ":ms-refresh", "M.open").ok());
  locked.add("PelluxLauncher", uuid + ":mc-access", "eyJ.kept");
  locked.lock();
  // The refresh token is removed before the assertions, so a failing assert does not leave it in
  // the keyring.
  auto tokens = storage::load_account_tokens(uuid);
  (void)platform::credential_store()->remove("PelluxLauncher", uuid + ":ms-refresh");
  ASSERT_FALSE(tokens.ok());
  // The locked access token is reported as locked, even though the refresh token was found.
  EXPECT_EQ(tokens.error(), kLocked);
}

}  // namespace
