// The Secret Service credential store against a real keyring daemon (run inside scripts/ci-session).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "locked_collection.hpp"
#include "platform/credential_store.hpp"
#include "util/random.hpp"

using pellux::platform::make_secret_service_store;

namespace {

// A service name of its own per test, so runs never see each other's entries.
std::string fresh_service() { return "PelluxLauncher-test-" + pellux::util::random_uuid_v4(); }

}  // namespace

TEST(SecretService, WriteReadReplaceRemove) {
  auto store = make_secret_service_store();
  std::string service = fresh_service();
  ASSERT_TRUE(store->write(service, "acc:ms-refresh", "M.R3_token-é").ok());
  auto got = store->read(service, "acc:ms-refresh");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "M.R3_token-é");

  ASSERT_TRUE(store->write(service, "acc:ms-refresh", "second").ok());
  got = store->read(service, "acc:ms-refresh");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "second");

  auto other = store->read(service, "acc:mc-access");  // same service, other user
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "No matching entry found in secure storage");

  ASSERT_TRUE(store->remove(service, "acc:ms-refresh").ok());
  got = store->read(service, "acc:ms-refresh");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "No matching entry found in secure storage");
}

TEST(SecretService, MissingEntry) {
  auto store = make_secret_service_store();
  std::string service = fresh_service();
  auto got = store->read(service, "nobody");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "No matching entry found in secure storage");
  auto removed = store->remove(service, "nobody");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "No matching entry found in secure storage");
}

TEST(SecretService, UsersAreExact) {
  auto store = make_secret_service_store();
  std::string service = fresh_service();
  ASSERT_TRUE(store->write(service, "Abc", "upper").ok());
  ASSERT_TRUE(store->write(service, "abc", "lower").ok());
  EXPECT_EQ(*store->read(service, "Abc"), "upper");
  EXPECT_EQ(*store->read(service, "abc"), "lower");
  EXPECT_FALSE(store->read(service, "ab").ok());
  EXPECT_TRUE(store->remove(service, "Abc").ok());
  EXPECT_TRUE(store->remove(service, "abc").ok());
}

TEST(SecretService, EmptySecretAndNulInNames) {
  auto store = make_secret_service_store();
  std::string service = fresh_service();
  ASSERT_TRUE(store->write(service, "empty", "").ok());
  auto got = store->read(service, "empty");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "");
  EXPECT_TRUE(store->remove(service, "empty").ok());

  ASSERT_TRUE(store->write(service, "u", "kept").ok());
  std::string sneaky("u\0x", 3);
  auto refused = store->remove(service, sneaky);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Attribute user is invalid: contains a NUL character");
  EXPECT_EQ(*store->read(service, "u"), "kept");
  EXPECT_TRUE(store->remove(service, "u").ok());
}

// An entry whose only item sits in a locked collection (the unlock prompt cannot show here) is
// neither absent nor replaceable: every call says it is locked and nothing is added beside it.
TEST(SecretService, LockedEntryIsNeverTakenForAMissingOne) {
  auto store = make_secret_service_store();
  std::string service = fresh_service();
  pellux::testing::LockedCollection locked;
  ASSERT_TRUE(locked.ready());
  locked.add(service, "acc:ms-refresh", "kept-refresh");
  locked.lock();

  auto got = store->read(service, "acc:ms-refresh");
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.kind(), pellux::ErrorKind::NotFound);
  EXPECT_EQ(got.error(), "Trousseau verrouillé : l'entrée existe mais son trousseau n'a pas été déverrouillé.");
  auto written = store->write(service, "acc:ms-refresh", "replacement");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), got.error());
  auto removed = store->remove(service, "acc:ms-refresh");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), got.error());
  EXPECT_EQ(locked.count(service, "acc:ms-refresh"), 1u);
  // Another user of the same service is still simply missing.
  EXPECT_EQ(store->read(service, "acc:mc-access").kind(), pellux::ErrorKind::NotFound);

  // Once unlocked the entry reads, and a write replaces it where it stands.
  locked.unlock();
  EXPECT_EQ(store->read(service, "acc:ms-refresh").value(), "kept-refresh");
  ASSERT_TRUE(store->write(service, "acc:ms-refresh", "replacement").ok());
  EXPECT_EQ(store->read(service, "acc:ms-refresh").value(), "replacement");
  EXPECT_EQ(locked.count(service, "acc:ms-refresh"), 1u);
  ASSERT_TRUE(store->remove(service, "acc:ms-refresh").ok());
  EXPECT_EQ(locked.count(service, "acc:ms-refresh"), 0u);
}

// Without a session bus the store is unreachable; the text says so. Runs in a child process so
// this process keeps its own connection.
TEST(SecretService, NoSessionBusIsReported) {
  if (std::getenv("PELLUX_KEYRING_CHILD") != nullptr) {
    auto got = make_secret_service_store()->read("PelluxLauncher-test", "nobody");
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().starts_with("Couldn't access platform secure storage: ")) << got.error();
    return;
  }
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY PELLUX_KEYRING_CHILD=1 timeout 30 '" + self +
                    "' --gtest_filter=SecretService.NoSessionBusIsReported >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
