// Account tokens stored through the process-wide store, which is the Secret Service one.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "storage/account_store.hpp"
#include "support/temp_data_home.hpp"
#include "util/random.hpp"

using namespace pellux;

TEST(AccountTokensKeyring, SaveLoadAndRemoveAccount) {
  pellux::testing::TempDataHome home;
  // A null store clears any injected one, so credential_store() falls back to the process-wide
  // Secret Service store.
  platform::set_credential_store(nullptr);
  // A random id keeps entries from separate runs apart in the shared keyring.
  std::string id = util::random_uuid_v4();

  ASSERT_TRUE(storage::save_account_tokens(id, {"M.refresh-token", "eyJ.access"}).ok());
  auto tokens = storage::load_account_tokens(id);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->ms_refresh, "M.refresh-token");
  EXPECT_EQ(tokens->mc_access, "eyJ.access");
  // The access token sits under service "PelluxLauncher" with the user "<id>:mc-access".
  auto raw = platform::credential_store()->read("PelluxLauncher", id + ":mc-access");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(*raw, "eyJ.access");

  records::AccountIndex index;
  index.activeId = id;
  records::AccountMeta meta;
  meta.id = id;
  meta.username = "Steve";
  meta.uuid = id;
  meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
  index.accounts.push_back(meta);
  // The saved index names this account as active before its body is removed.
  ASSERT_TRUE(storage::save_account_index(index).ok());

  auto left = storage::remove_account_body(id);
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_TRUE(left->empty());
  auto gone = storage::load_account_tokens(id);
  ASSERT_FALSE(gone.ok());
  // The store's not-found text comes back wrapped in a refresh-token prefix, so the refresh token
  // is the entry the load reports missing.
  EXPECT_EQ(gone.error(), "Refresh token Microsoft introuvable: No matching entry found in secure storage");
}

TEST(AccountTokensKeyring, RemovalSweepsEntriesOfAccountsTheIndexNoLongerNames) {
  pellux::testing::TempDataHome home;
  platform::set_credential_store(nullptr);
  const std::string kept = util::random_uuid_v4();
  // The orphan gets tokens but is left out of the index saved below.
  const std::string orphan = util::random_uuid_v4();
  ASSERT_TRUE(storage::save_account_tokens(kept, {"M.kept", "eyJ.kept"}).ok());
  ASSERT_TRUE(storage::save_account_tokens(orphan, {"M.orphan", "eyJ.orphan"}).ok());

  records::AccountIndex index;
  records::AccountMeta meta;
  meta.id = meta.uuid = kept;
  meta.username = "Alex";
  meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
  index.accounts.push_back(meta);
  ASSERT_TRUE(storage::save_account_index(index).ok());

  auto users = platform::credential_store()->users("PelluxLauncher");
  ASSERT_TRUE(users.ok()) << users.error();
  // This first confirms that the orphan's entry really is in the keyring before any removal.
  EXPECT_NE(std::find(users->begin(), users->end(), orphan + ":mc-access"), users->end());

  // Removing an id that no account has still sweeps the keyring entries of ids the index does not
  // name.
  ASSERT_TRUE(storage::remove_account_body("nobody").ok());
  EXPECT_FALSE(storage::load_account_tokens(orphan).ok());
  auto tokens = storage::load_account_tokens(kept);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->mc_access, "eyJ.kept");
  // The kept account's secrets are deleted so the real keyring keeps nothing from this test.
  storage::delete_account_secrets(kept);
}
