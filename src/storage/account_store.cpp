/*
 * Keeps account data in three places: the accounts index file, the skin-names file, and two tokens
 * per account in the platform credential store under users "<id>:<kind>". Each read-change-write
 * of either file holds that file's lock from load to save. Removing an account first drops it from
 * the index. It then deletes the account's token entries and sweeps every credential entry no
 * index line names. The *_body functions answer the list as UI records, with the active flag taken
 * from the index.
 */
#include "storage/account_store.hpp"

#include <algorithm>
#include <set>

#include "platform/credential_store.hpp"
#include "records/codec.hpp"
#include "storage/data_folder.hpp"
#include "storage/store_file.hpp"
#include "util/file_lock.hpp"
#include "util/fs/read.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {
namespace {

// Cap passed to util::first_chars for each stored skin name.
constexpr std::size_t kSkinNameMaxChars = 40;

Result<std::filesystem::path> accounts_path() { return detail::data_file(kAccountsFileName); }
Result<std::filesystem::path> skin_names_path() { return detail::data_file(kSkinNamesFileName); }

// Puts `what` before the store's error text but keeps its kind, so the caller can tell which token
// failed. A NUL in the id fails earlier, in open_credential_entry, with that function's own text.
Result<std::string> read_secret(std::string_view account_id, std::string_view kind, std::string_view what) {
  auto entry = open_credential_entry(account_id, kind);
  if (!entry) return std::move(entry).take_error();
  auto secret = platform::credential_store()->read(entry->service, entry->user);
  // A locked entry is there: its own text, never one that calls it missing.
  if (!secret && secret.kind() == ErrorKind::Locked) return secret;
  if (!secret) return fail(secret.kind(), std::string(what) + secret.error());
  return secret;
}

Status write_secret(std::string_view account_id, std::string_view kind, std::string_view secret,
                    std::string_view what) {
  auto entry = open_credential_entry(account_id, kind);
  if (!entry) return std::move(entry).take_error();
  auto st = platform::credential_store()->write(entry->service, entry->user, secret);
  if (!st) return fail(st.kind(), std::string(what) + st.error());
  return {};
}

}  // namespace

void delete_account_secrets(const std::string& id) {
  auto store = platform::credential_store();
  // Each kind is removed on its own and failures are ignored, so a missing entry never stops
  // removal of the other.
  for (std::string_view kind : {kMsRefreshKind, kMcAccessKind}) {
    if (auto entry = open_credential_entry(id, kind)) (void)store->remove(entry->service, entry->user);
  }
  // Also removes an entry stored under the bare id with no kind suffix. This is skipped for an id
  // holding a NUL, for the same C-string reason as in open_credential_entry.
  if (id.find('\0') == std::string::npos) (void)store->remove(kCredentialService, id);
}

void sweep_unnamed_account_secrets() {
  auto path = accounts_path();
  if (!path) return;
  // Under the index's lock: a sign-in writes its tokens and then its index line under it.
  util::FileLock lock(*path);
  auto index = load_account_index();
  if (!index) return;  // an unreadable index names nothing we could trust
  auto store = platform::credential_store();
  // A store that cannot list its users ends the sweep with nothing removed.
  auto users = store->users(kCredentialService);
  if (!users) return;
  std::set<std::string_view> named;
  for (const auto& meta : index->accounts) named.insert(meta.id);
  for (const auto& user : *users) {
    std::string_view id = user;
    for (std::string_view kind : {kMsRefreshKind, kMcAccessKind}) {
      // Strips a trailing ":<kind>" to get back the account id. Example: "abc:mc-access" has 13
      // chars and the kind has 9, so index 3 is ':' and the id becomes "abc". A user with neither
      // suffix is compared whole.
      if (id.size() > kind.size() && id.ends_with(kind) && id[id.size() - kind.size() - 1] == ':') {
        id.remove_suffix(kind.size() + 1);
        break;
      }
    }
    // Removal uses the full user name, never the stripped id.
    if (!named.contains(id)) (void)store->remove(kCredentialService, user);
  }
}

Result<CredentialEntry> open_credential_entry(std::string_view account_id, std::string_view kind) {
  std::string user = std::string(account_id) + ":" + std::string(kind);
  // The store keys entries by C strings: a NUL would silently name another account's entry.
  if (user.find('\0') != std::string::npos) {
    return fail(ErrorKind::Invalid,
                "Stockage sécurisé indisponible: Attribute user is invalid: contains a NUL character");
  }
  return CredentialEntry{std::string(kCredentialService), std::move(user)};
}

Result<AccountTokens> load_account_tokens(std::string_view account_id) {
  // The refresh token is read first; if it fails, the access token is never read.
  auto refresh = read_secret(account_id, kMsRefreshKind, "Refresh token Microsoft introuvable: ");
  if (!refresh) return std::move(refresh).take_error();
  auto access = read_secret(account_id, kMcAccessKind, "Token Minecraft introuvable: ");
  if (!access) return std::move(access).take_error();
  return AccountTokens{std::move(*refresh), std::move(*access)};
}

Status save_account_tokens(std::string_view account_id, const AccountTokens& tokens) {
  // Stops on the refresh token's failure, so the access token entry is then left untouched.
  if (auto st = write_secret(account_id, kMsRefreshKind, tokens.ms_refresh,
                             "Impossible d'enregistrer le refresh token Microsoft: ");
      !st) {
    return st;
  }
  return write_secret(account_id, kMcAccessKind, tokens.mc_access, "Impossible d'enregistrer le token Minecraft: ");
}

Result<records::AccountIndex> load_account_index() {
  auto path = accounts_path();
  if (!path) return std::move(path).take_error();
  if (!detail::exists(*path)) return records::AccountIndex{};
  auto text = util::read_file_utf8(*path);
  if (!text) return std::move(text).take_error();
  // A parse failure is returned as the error here. Unlike the skin names, the damaged file is
  // neither copied aside nor read as empty.
  return records::from_text<records::AccountIndex>(*text);
}

Status save_account_index(const records::AccountIndex& index) {
  if (auto dir = ensure_data_dir(); !dir) return std::move(dir).take_error();
  auto path = accounts_path();
  if (!path) return std::move(path).take_error();
  return detail::write_store_file(*path, records::to_pretty(index));
}

Result<records::AccountIndex> update_account_index(const std::function<Status(records::AccountIndex&)>& change) {
  auto path = accounts_path();
  if (!path) return std::move(path).take_error();
  util::FileLock lock(*path);
  auto index = load_account_index();
  if (!index) return index;
  // A failing change returns before the save, so the file stays as it was.
  if (auto st = change(*index); !st) return std::move(st).take_error();
  if (auto st = save_account_index(*index); !st) return std::move(st).take_error();
  return index;
}

std::vector<records::Account> accounts_to_ui(const std::vector<records::AccountMeta>& accounts,
                                             const std::optional<std::string>& active_id) {
  std::vector<records::Account> out;
  out.reserve(accounts.size());
  for (const auto& meta : accounts) {
    records::Account a;
    a.id = meta.id;
    a.username = meta.username;
    a.uuid = meta.uuid;
    a.xuid = meta.xuid;
    a.skinUrl = meta.skinUrl;
    // Each account whose id equals activeId is marked active; with no activeId, none is.
    a.active = active_id.has_value() && *active_id == meta.id;
    a.addedAt = meta.addedAt;
    a.lastRefreshAt = meta.lastRefreshAt;
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<records::Account> account_views(const records::AccountIndex& index) {
  return accounts_to_ui(index.accounts, index.activeId);
}

Result<std::vector<records::Account>> list_accounts_body() {
  auto index = load_account_index();
  if (!index) return std::move(index).take_error();
  return account_views(*index);
}

Result<std::vector<records::Account>> set_active_account_body(const std::string& id) {
  auto saved = update_account_index([&](records::AccountIndex& index) -> Status {
    bool known = std::any_of(index.accounts.begin(), index.accounts.end(),
                             [&](const records::AccountMeta& a) { return a.id == id; });
    // An unknown id fails as NotFound, and update_account_index then writes nothing.
    if (!known) return fail(ErrorKind::NotFound, "Compte introuvable.");
    index.activeId = id;
    return {};
  });
  if (!saved) return std::move(saved).take_error();
  return account_views(*saved);
}

Result<std::vector<records::Account>> remove_account_body(const std::string& id) {
  auto saved = update_account_index([&](records::AccountIndex& index) -> Status {
    // An id not in the index still succeeds and saves. If the removed account was active, the
    // first remaining account becomes active, or none when the list is now empty.
    std::erase_if(index.accounts, [&](const records::AccountMeta& a) { return a.id == id; });
    if (index.activeId && *index.activeId == id) {
      if (index.accounts.empty()) {
        index.activeId.reset();
      } else {
        index.activeId = index.accounts.front().id;
      }
    }
    return {};
  });
  if (!saved) return std::move(saved).take_error();
  // Only once the index no longer names the account: a stop before this point leaves its entries
  // unnamed, which this same sweep takes at the next removal, never an account without its tokens.
  delete_account_secrets(id);
  // Runs after update_account_index has released the index lock, and takes that same lock itself.
  sweep_unnamed_account_secrets();
  return account_views(*saved);
}

records::SkinNames load_skin_names() {
  auto path = skin_names_path();
  // An unresolvable path and a missing file both give empty names.
  if (!path || !detail::exists(*path)) return records::SkinNames{};
  auto text = util::read_file_utf8(*path);
  if (!text) {
    // Only an Invalid read error or a parse failure keeps a corrupt copy; other read errors leave
    // the file alone.
    if (text.kind() == ErrorKind::Invalid) detail::keep_corrupt_copy(*path);
    return records::SkinNames{};
  }
  auto names = records::from_text<records::SkinNames>(*text);
  if (!names) {
    detail::keep_corrupt_copy(*path);
    return records::SkinNames{};
  }
  return std::move(*names);
}

Status save_skin_names(const records::SkinNames& names) {
  auto path = skin_names_path();
  if (!path) return std::move(path).take_error();
  return detail::write_store_file(*path, records::to_pretty(names));
}

Status update_skin_names(const std::function<void(records::SkinNames&)>& change) {
  auto path = skin_names_path();
  if (!path) return std::move(path).take_error();
  util::FileLock lock(*path);
  records::SkinNames names = load_skin_names();
  // Since load_skin_names never fails, a damaged file is overwritten by the changed names. Its old
  // content survives only in the .corrupt copy.
  change(names);
  return save_skin_names(names);
}

Status rename_minecraft_skin_body(const std::string& skin_id, const std::string& name) {
  // Trimmed before the lock is taken. A name that trims to empty deletes the skin's entry rather
  // than storing a blank.
  std::string_view trimmed = util::trim_unicode(name);
  return update_skin_names([&](records::SkinNames& names) {
    if (trimmed.empty()) {
      names.names.erase(skin_id);
    } else {
      names.names[skin_id] = util::first_chars(trimmed, kSkinNameMaxChars);
    }
  });
}

Status set_account_skin_url(const std::string& account_id, const std::vector<records::MinecraftSkinEntry>& skins) {
  auto path = accounts_path();
  if (!path) return std::move(path).take_error();
  // Works like update_account_index under the same lock, but an unknown account is a success with
  // nothing written.
  util::FileLock lock(*path);
  auto index = load_account_index();
  if (!index) return std::move(index).take_error();
  auto it = std::find_if(index->accounts.begin(), index->accounts.end(),
                         [&](const records::AccountMeta& a) { return a.id == account_id; });
  if (it == index->accounts.end()) return {};
  if (skins.empty()) {
    it->skinUrl.reset();
  } else {
    auto active = std::find_if(skins.begin(), skins.end(), [](const auto& s) { return s.active; });
    // The skin marked active wins; with none marked, the first entry's URL is used. lastRefreshAt
    // is stamped whenever the account is found, including when the list is empty.
    it->skinUrl = (active != skins.end() ? *active : skins.front()).url;
  }
  it->lastRefreshAt = util::now_rfc3339();
  return save_account_index(*index);
}

std::uint64_t now_unix_ms() { return util::now_unix_ms(); }

}  // namespace pellux::storage
