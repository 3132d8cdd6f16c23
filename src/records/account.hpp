#pragma once
// Stored accounts (the accounts index file), skin names (`skin-names.json`) and the two forms that
// only go to the page: `Account` and `MinecraftSkinEntry`. Tokens never appear here.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"

namespace pellux::records {

struct AccountMeta {
  std::string id;
  std::string username;
  std::string uuid;
  std::optional<std::string> xuid;
  std::optional<std::string> skinUrl;
  std::string addedAt;
  std::string lastRefreshAt;
  std::uint64_t minecraftExpiresAt = 0;  // milliseconds since 1970

  bool operator==(const AccountMeta&) const = default;
};

template <>
struct RecordDef<AccountMeta> {
  static constexpr std::string_view name = "AccountMeta";
  static constexpr auto fields = std::tuple{
      required("id", &AccountMeta::id),
      required("username", &AccountMeta::username),
      required("uuid", &AccountMeta::uuid),
      optional("xuid", &AccountMeta::xuid),
      optional("skinUrl", &AccountMeta::skinUrl),
      required("addedAt", &AccountMeta::addedAt),
      required("lastRefreshAt", &AccountMeta::lastRefreshAt),
      required("minecraftExpiresAt", &AccountMeta::minecraftExpiresAt),
  };
};

struct AccountIndex {
  std::optional<std::string> activeId;
  std::vector<AccountMeta> accounts;

  bool operator==(const AccountIndex&) const = default;
};

template <>
struct RecordDef<AccountIndex> {
  static constexpr std::string_view name = "AccountIndex";
  static constexpr auto fields = std::tuple{
      optional("activeId", &AccountIndex::activeId),
      required("accounts", &AccountIndex::accounts),
  };
};

// Skin id → the name the player gave it. A repeated id keeps its last name.
struct SkinNames {
  std::map<std::string, std::string> names;

  bool operator==(const SkinNames&) const = default;
};

template <>
struct RecordDef<SkinNames> {
  static constexpr std::string_view name = "SkinNames";
  static constexpr auto fields = std::tuple{
      required("names", &SkinNames::names),
  };
};

// The stored account as the page sees it: no expiry, plus whether it is the active one.
struct Account {
  std::string id;
  std::string username;
  std::string uuid;
  std::optional<std::string> xuid;
  std::optional<std::string> skinUrl;
  bool active = false;
  std::string addedAt;
  std::string lastRefreshAt;

  bool operator==(const Account&) const = default;
};

template <>
struct RecordDef<Account> {
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::tuple{
      required("id", &Account::id),
      required("username", &Account::username),
      required("uuid", &Account::uuid),
      optional("xuid", &Account::xuid),
      optional("skinUrl", &Account::skinUrl),
      required("active", &Account::active),
      required("addedAt", &Account::addedAt),
      required("lastRefreshAt", &Account::lastRefreshAt),
  };
};

// One skin of the active Minecraft profile, as the skins page lists it.
struct MinecraftSkinEntry {
  std::string id;
  std::string url;
  std::string variant;
  bool active = false;
  std::optional<std::string> name;

  bool operator==(const MinecraftSkinEntry&) const = default;
};

template <>
struct RecordDef<MinecraftSkinEntry> {
  static constexpr std::string_view name = "MinecraftSkinEntry";
  static constexpr auto fields = std::tuple{
      required("id", &MinecraftSkinEntry::id),
      required("url", &MinecraftSkinEntry::url),
      required("variant", &MinecraftSkinEntry::variant),
      required("active", &MinecraftSkinEntry::active),
      optional("name", &MinecraftSkinEntry::name),
  };
};

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_ACCOUNT_RECORDS(X) \
  X(AccountMeta, "AccountMeta") \
  X(AccountIndex, "AccountIndex") \
  X(SkinNames, "SkinNames") \
  X(Account, "Account") \
  X(MinecraftSkinEntry, "MinecraftSkinEntry")
PELLUX_ACCOUNT_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
