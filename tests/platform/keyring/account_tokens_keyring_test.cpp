// Account tokens stored through the process-wide store, which is the Secret Service one.
#include <gtest/gtest.h>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "storage/account_store.hpp"
#include "support/temp_data_home.hpp"
#include "util/random.hpp"

using namespace pellux;

TEST(AccountTokensKeyring, SaveLoadAndRemoveAccount) {
  pellux::testing::TempDataHome home;
  platform::set_credential_store(nullptr);
  std::string id = util::random_uuid_v4();

  ASSERT_TRUE(storage::save_account_tokens(id, {"M.refresh-token", "eyJ.access"}).ok());
  auto tokens = storage::load_account_tokens(id);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->ms_refresh, "M.refresh-token");
  EXPECT_EQ(tokens->mc_access, "eyJ.access");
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
  ASSERT_TRUE(storage::save_account_index(index).ok());

  auto left = storage::remove_account_body(id);
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_TRUE(left->empty());
  auto gone = storage::load_account_tokens(id);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Refresh token Microsoft introuvable: No matching entry found in secure storage");
}
