#pragma once
// Stored accounts kept fresh: the refresh of one account from its refresh token, and the account to
// act for (the active one, else the first) with a Minecraft token valid for five more minutes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/account.hpp"
#include "util/result.hpp"

namespace pellux::auth {

inline constexpr std::string_view kAccountNotFoundText = "Compte introuvable.";
inline constexpr std::string_view kActiveAccountNotFoundText = "Compte actif introuvable.";
// A token expiring sooner than this is refreshed before use.
inline constexpr std::uint64_t kFreshMarginMs = 300000;

struct ActiveAccountAuth {
  std::string username;
  std::string uuid;
  std::string access_token;  // Minecraft access token; never logged
  std::optional<std::string> xuid;
};

// Renews the account's tokens and profile data (whatever its expiry) and answers its `Account`.
// The entry is found again under the index lock after the requests: an account removed meanwhile
// stays removed ("Compte introuvable.") and nothing is saved.
Result<records::Account> refresh_microsoft_account(const std::string& id);

// The account with that id, refreshed first when its token expires within kFreshMarginMs; an id
// that names no entry fails with `not_found_text`.
Result<ActiveAccountAuth> get_account_fresh(const std::string& id, std::string_view not_found_text);

// The active account, else the first stored one, refreshed first when its token expires within
// kFreshMarginMs; nullopt when there is no account at all.
Result<std::optional<ActiveAccountAuth>> get_active_account_fresh();

// The first record with that id.
std::optional<records::Account> find_account_by_id(std::vector<records::Account> accounts, std::string_view id);

// Now (Unix milliseconds, 0 before 1970) plus the lifetime; saturates rather than wrapping.
std::uint64_t expiry_after(std::uint64_t lifetime_seconds);

}  // namespace pellux::auth
