#pragma once
// The accounts index file, `skin-names.json` and the account tokens in the credential store.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/account.hpp"
#include "util/result.hpp"

namespace pellux::storage {

inline constexpr std::string_view kAccountsFileName = "accounts.json";
inline constexpr std::string_view kSkinNamesFileName = "skin-names.json";
inline constexpr std::string_view kCredentialService = "PelluxLauncher";
inline constexpr std::string_view kMsRefreshKind = "ms-refresh";
inline constexpr std::string_view kMcAccessKind = "mc-access";

// One entry of the credential store: service `PelluxLauncher`, user "<account id>:<kind>".
struct CredentialEntry {
  std::string service;
  std::string user;
};

struct AccountTokens {
  std::string ms_refresh;  // Microsoft refresh token
  std::string mc_access;   // Minecraft access token
};

Result<CredentialEntry> open_credential_entry(std::string_view account_id, std::string_view kind);
Result<AccountTokens> load_account_tokens(std::string_view account_id);
Status save_account_tokens(std::string_view account_id, const AccountTokens& tokens);
// Every entry an account may have; missing entries and an unreachable store are ignored.
void delete_account_secrets(const std::string& id);

// A missing file is an empty index; a damaged one fails with the reader's text.
Result<records::AccountIndex> load_account_index();
Status save_account_index(const records::AccountIndex& index);
// Load, change and save under the index's lock; `change` failing writes nothing. Answers the
// saved index. Use this for every read-change-write of the index.
Result<records::AccountIndex> update_account_index(
    const std::function<Status(records::AccountIndex&)>& change);

std::vector<records::Account> accounts_to_ui(const std::vector<records::AccountMeta>& accounts,
                                             const std::optional<std::string>& active_id);
std::vector<records::Account> account_views(const records::AccountIndex& index);

Result<std::vector<records::Account>> list_accounts_body();
Result<std::vector<records::Account>> set_active_account_body(const std::string& id);
Result<std::vector<records::Account>> remove_account_body(const std::string& id);

// Never fails: a missing or damaged file reads as no names (a damaged one is first kept beside
// itself as `skin-names.json.corrupt`).
records::SkinNames load_skin_names();
Status save_skin_names(const records::SkinNames& names);
// Load, change and save the names under their lock.
Status update_skin_names(const std::function<void(records::SkinNames&)>& change);
Status rename_minecraft_skin_body(const std::string& skin_id, const std::string& name);

Status set_account_skin_url(const std::string& account_id,
                            const std::vector<records::MinecraftSkinEntry>& skins);

std::uint64_t now_unix_ms();

}  // namespace pellux::storage
