#include "auth/accounts.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "auth/microsoft_sign_in.hpp"
#include "auth/xbox_chain.hpp"
#include "records/settings.hpp"
#include "records/sign_in.hpp"
#include "storage/account_store.hpp"
#include "util/keyed_mutexes.hpp"
#include "util/time_text.hpp"

namespace pellux::auth {
namespace {

const records::AccountMeta* find_meta(const records::AccountIndex& index, std::string_view id) {
  auto it = std::find_if(index.accounts.begin(), index.accounts.end(),
                         [&](const records::AccountMeta& a) { return a.id == id; });
  return it == index.accounts.end() ? nullptr : &*it;
}

records::AccountMeta* find_meta(records::AccountIndex& index, std::string_view id) {
  return const_cast<records::AccountMeta*>(find_meta(std::as_const(index), id));
}

// One refresh per account at a time. A caller that finds a refresh running waits for it and then
// reads what it stored, instead of sending a second token request with a refresh token the first
// one may already have used up.
std::shared_ptr<std::mutex> refresh_lock(const std::string& id) {
  static util::KeyedMutexes locks;
  return locks.get(id);
}

bool expires_soon(const records::AccountMeta& meta) {
  std::uint64_t now = util::now_unix_ms();
  std::uint64_t margin_end =
      now > std::numeric_limits<std::uint64_t>::max() - kFreshMarginMs ? std::numeric_limits<std::uint64_t>::max()
                                                                       : now + kFreshMarginMs;
  return meta.minecraftExpiresAt < margin_end;
}

// The refresh itself; the caller holds the account's refresh lock.
Result<records::Account> refresh_locked(const std::string& id) {
  PELLUX_TRY(auto index, storage::load_account_index());
  if (!find_meta(index, id)) return fail(ErrorKind::NotFound, std::string(kAccountNotFoundText));
  PELLUX_TRY(auto tokens, storage::load_account_tokens(id));

  PELLUX_TRY(auto reply, request_microsoft_token(microsoft_token_url(),
                                                 {
                                                     {"client_id", std::string(records::kBuiltInMicrosoftClientId)},
                                                     {"grant_type", "refresh_token"},
                                                     {"refresh_token", tokens.ms_refresh},
                                                     {"scope", std::string(kScope)},
                                                 }));
  PELLUX_TRY(auto token, records::read_oauth_token(reply));
  PELLUX_TRY(auto chain, xbox_minecraft_login_chain(token.access_token));

  // The tokens go first, outside the index lock (the keyring may be slow to answer): a stop between
  // the two writes leaves new tokens under an entry that still looks expired, so the next use
  // refreshes again with the new refresh token.
  storage::AccountTokens fresh{token.refresh_token.value_or(tokens.ms_refresh), chain.access_token};
  PELLUX_CHECK(storage::save_account_tokens(id, fresh));
  // Written against the index as it is now, not the copy read before the requests.
  auto saved = storage::update_account_index([&](records::AccountIndex& current) -> Status {
    records::AccountMeta* meta = find_meta(current, id);
    if (!meta) return fail(ErrorKind::NotFound, std::string(kAccountNotFoundText));
    meta->username = chain.profile.name;
    meta->uuid = chain.profile.id;
    meta->xuid = chain.xuid;
    meta->skinUrl.reset();
    if (chain.profile.skins && !chain.profile.skins->empty()) meta->skinUrl = chain.profile.skins->back().url;
    meta->lastRefreshAt = util::now_rfc3339();
    meta->minecraftExpiresAt = expiry_after(chain.expires_in);
    return {};
  });
  if (!saved) {
    // Removed during the requests: it stays removed, tokens included.
    if (saved.kind() == ErrorKind::NotFound) storage::delete_account_secrets(id);
    return std::move(saved).take_error();
  }
  auto account = find_account_by_id(storage::account_views(*saved), id);
  if (!account) return fail(ErrorKind::NotFound, std::string(kAccountNotFoundText));
  return std::move(*account);
}

}  // namespace

std::uint64_t expiry_after(std::uint64_t lifetime_seconds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t now = util::now_unix_ms();
  // A lifetime beyond the clock's range saturates instead of wrapping into the past.
  if (lifetime_seconds > (kMax - now) / 1000) return kMax;
  return now + lifetime_seconds * 1000;
}

std::optional<records::Account> find_account_by_id(std::vector<records::Account> accounts, std::string_view id) {
  for (auto& account : accounts) {
    if (account.id == id) return std::move(account);
  }
  return std::nullopt;
}

Result<records::Account> refresh_microsoft_account(const std::string& id) {
  auto lock = refresh_lock(id);
  std::lock_guard guard(*lock);
  return refresh_locked(id);
}

Result<ActiveAccountAuth> get_account_fresh(const std::string& id, std::string_view not_found_text) {
  PELLUX_TRY(auto index, storage::load_account_index());
  const records::AccountMeta* meta = find_meta(index, id);
  if (!meta) return fail(ErrorKind::NotFound, std::string(not_found_text));

  if (expires_soon(*meta)) {
    auto lock = refresh_lock(id);
    std::lock_guard guard(*lock);
    // A refresh that ran while this one waited has stored what it fetched: read it again first.
    PELLUX_TRY(index, storage::load_account_index());
    meta = find_meta(index, id);
    if (!meta) return fail(ErrorKind::NotFound, std::string(not_found_text));
    if (expires_soon(*meta)) {
      PELLUX_CHECK(refresh_locked(id));
      PELLUX_TRY(index, storage::load_account_index());
      meta = find_meta(index, id);
      if (!meta) return fail(ErrorKind::NotFound, std::string(not_found_text));
    }
  }
  PELLUX_TRY(auto tokens, storage::load_account_tokens(id));
  return ActiveAccountAuth{meta->username, meta->uuid, std::move(tokens.mc_access), meta->xuid};
}

Result<std::optional<ActiveAccountAuth>> get_active_account_fresh() {
  PELLUX_TRY(auto index, storage::load_account_index());
  std::string id;
  if (index.activeId) {
    id = *index.activeId;
  } else if (!index.accounts.empty()) {
    id = index.accounts.front().id;
  } else {
    return std::optional<ActiveAccountAuth>{};
  }
  PELLUX_TRY(auto account, get_account_fresh(id, kActiveAccountNotFoundText));
  return std::optional<ActiveAccountAuth>(std::move(account));
}

}  // namespace pellux::auth
