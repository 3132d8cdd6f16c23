// The accounts index, the account tokens in the credential store and `skin-names.json`.
#include <regex>
#include <set>

#include "records/account.hpp"
#include "records/codec.hpp"
#include "storage/account_store.hpp"
#include "storage/data_folder.hpp"
#include "store_fixture.hpp"
#include "util/fs/atomic_file.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using pellux::testing::StoreTest;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

// Builds a minimal account entry whose uuid equals its id, with fixed timestamps so that a later
// change to lastRefreshAt can be detected.
records::AccountMeta meta(const std::string& id) {
  records::AccountMeta m;
  m.id = id;
  m.username = "Player_" + id;
  m.uuid = id;
  m.addedAt = "2024-05-01T10:00:00+00:00";
  m.lastRefreshAt = "2024-05-01T10:00:00+00:00";
  m.minecraftExpiresAt = 1714600000000;
  return m;
}

std::vector<std::string> ids_of(const std::vector<records::Account>& accounts) {
  std::vector<std::string> out;
  for (const auto& a : accounts) out.push_back(a.id);
  return out;
}

// Returns the first account flagged active, or nullopt when none is.
std::optional<std::string> active_of(const std::vector<records::Account>& accounts) {
  for (const auto& a : accounts)
    if (a.active) return a.id;
  return std::nullopt;
}

}  // namespace

class AccountStore : public StoreTest {
 protected:
  // Saves an index with the given active id and one entry per id; an ASSERT inside a helper
  // returns only from the helper, not from the test.
  void store_index(std::optional<std::string> active, const std::vector<std::string>& ids) {
    records::AccountIndex index;
    index.activeId = std::move(active);
    for (const auto& id : ids) index.accounts.push_back(meta(id));
    ASSERT_TRUE(storage::save_account_index(index).ok());
  }
  // Account tokens live under the "PelluxLauncher" service, with user names of the form
  // "<id>:<kind>".
  void put_secret(const std::string& user, const std::string& secret) {
    ASSERT_TRUE(creds->write("PelluxLauncher", user, secret).ok());
  }
  fs::path index_path() const { return dir() / "accounts.json"; }
};

TEST_F(AccountStore, NoIndexFile) {
  auto listed = storage::list_accounts_body();
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(fs::exists(dir()));  // loading creates nothing

  // An unknown account is refused.
  auto activated = storage::set_active_account_body("abc");
  ASSERT_FALSE(activated.ok());
  EXPECT_EQ(activated.error(), "Compte introuvable.");

  // Removal with no index succeeds and writes an empty index, creating the folder.
  auto removed = storage::remove_account_body("abc");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(removed->empty());
  // Pretty-printed, with a null active id and an empty account list.
  EXPECT_EQ(read_file(index_path()), "{\n  \"activeId\": null,\n  \"accounts\": []\n}");
}

TEST_F(AccountStore, RemoveMovesActiveId) {
  struct Case {
    std::optional<std::string> active;
    std::vector<std::string> ids;
    std::string remove;
    std::vector<std::string> left;
    std::optional<std::string> active_after;
  } cases[] = {
      {"a", {"a", "b", "c"}, "a", {"b", "c"}, "b"},
      {"b", {"a", "b", "c"}, "b", {"a", "c"}, "a"},
      {"a", {"a", "b", "c"}, "c", {"a", "b"}, "a"},
      {"a", {"a"}, "a", {}, std::nullopt},
      {"z", {"a", "b"}, "a", {"b"}, std::nullopt},  // active id naming no account stays as is
      {"b", {"a", "b", "a"}, "a", {"b"}, "b"},      // both entries of a repeated id go
      {std::nullopt, {"a"}, "nobody", {"a"}, std::nullopt},
  };
  // When the removed account was active, the first remaining one becomes active: removing "a" from
  // a, b, c activates "b", and removing "b" activates "a".
  for (const auto& c : cases) {
    store_index(c.active, c.ids);
    auto removed = storage::remove_account_body(c.remove);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(ids_of(*removed), c.left);
    EXPECT_EQ(active_of(*removed), c.active_after);
    auto index = storage::load_account_index();
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->accounts.size(), c.left.size());
    // An active id naming no account is kept in the stored index, but no returned view is flagged
    // active.
    if (c.active == "z") {
      EXPECT_EQ(index->activeId, "z");
    } else {
      EXPECT_EQ(index->activeId, c.active_after);
    }
  }
}

TEST_F(AccountStore, RemoveDeletesTheAccountsCredentialEntries) {
  store_index("a", {"a", "b"});
  put_secret("a:ms-refresh", "r-a");
  put_secret("a:mc-access", "m-a");
  put_secret("a", "bare");
  put_secret("b:ms-refresh", "r-b");
  put_secret("b:mc-access", "m-b");
  // Removing "a" deletes both its token entries and the entry named by the bare id, leaving only
  // b's two.
  ASSERT_TRUE(storage::remove_account_body("a").ok());
  auto left = creds->entries();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.count({"PelluxLauncher", "b:ms-refresh"}));
  EXPECT_TRUE(left.count({"PelluxLauncher", "b:mc-access"}));

  // Missing entries and an unreachable store don't stop a removal.
  creds->fail_with("Couldn't access platform secure storage: no bus");
  // The removal succeeds even though the store fails on every call.
  auto removed = storage::remove_account_body("b");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(removed->empty());
}

TEST_F(AccountStore, DamagedIndexFailsAndStaysUntouched) {
  put_secret("a:ms-refresh", "r-a");
  std::string damaged = "{\"activeId\": \"a\"}";
  write_file(index_path(), damaged);
  // The expected error comes from the same decoder, so the test does not depend on its wording;
  // the text lacks the accounts list and fails to decode.
  auto expected = records::from_text<records::AccountIndex>(damaged);
  ASSERT_FALSE(expected.ok());
  // All three calls run before the loop, each against the same damaged file.
  for (auto result : {storage::list_accounts_body(), storage::set_active_account_body("a"),
                      storage::remove_account_body("a")}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), expected.error());
  }
  // Neither the file nor the stored token changed.
  EXPECT_EQ(read_file(index_path()), damaged);
  EXPECT_EQ(creds->entries().size(), 1u);  // nothing deleted when the index can't be read
}

TEST_F(AccountStore, SetActiveAccount) {
  store_index(std::nullopt, {"a", "b"});
  auto views = storage::set_active_account_body("b");
  ASSERT_TRUE(views.ok());
  EXPECT_EQ(active_of(*views), "b");
  EXPECT_EQ(storage::load_account_index()->activeId, "b");
  auto unknown = storage::set_active_account_body("B");  // ids are case-sensitive
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Compte introuvable.");
  // A failed activation keeps the previous active id.
  EXPECT_EQ(storage::load_account_index()->activeId, "b");
}

TEST_F(AccountStore, TokensRoundTripAndMissingTexts) {
  // The refresh token is read first, so with nothing stored its missing text is the one returned.
  auto none = storage::load_account_tokens("a");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Refresh token Microsoft introuvable: No matching entry found in secure storage");

  put_secret("a:ms-refresh", "r-a");
  auto half = storage::load_account_tokens("a");
  ASSERT_FALSE(half.ok());
  // With the refresh token present, the missing access token is reported.
  EXPECT_EQ(half.error(), "Token Minecraft introuvable: No matching entry found in secure storage");

  ASSERT_TRUE(storage::save_account_tokens("a", {"refresh-2", "access-2"}).ok());
  auto both = storage::load_account_tokens("a");
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both->ms_refresh, "refresh-2");
  EXPECT_EQ(both->mc_access, "access-2");

  // A failed second write leaves the first one written.
  creds->refuse_writes_of("a:mc-access", "Platform secure storage failure: refused");
  // Writes go refresh token first, then access token; here the store ends with refresh-3 beside
  // access-2.
  auto half_saved = storage::save_account_tokens("a", {"refresh-3", "access-3"});
  // Writes are accepted again for the rest of the test.
  creds->refuse_writes_of(std::nullopt);
  ASSERT_FALSE(half_saved.ok());
  EXPECT_EQ(half_saved.error(), "Impossible d'enregistrer le token Minecraft: Platform secure storage failure: refused");
  auto kept = creds->entries();
  EXPECT_EQ(kept[pellux::testing::MemoryCredentialStore::Key("PelluxLauncher", "a:ms-refresh")], "refresh-3");
  EXPECT_EQ(kept[pellux::testing::MemoryCredentialStore::Key("PelluxLauncher", "a:mc-access")], "access-2");

  creds->fail_with("Couldn't access platform secure storage: no bus");
  // With the whole store failing, the first write already fails, so the error names the refresh
  // token.
  auto st = storage::save_account_tokens("a", {"x", "y"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(),
            "Impossible d'enregistrer le refresh token Microsoft: Couldn't access platform secure storage: no bus");
}

// A locked entry exists: its text stands alone, never after a "not found" one.
TEST_F(AccountStore, LockedTokensAreReportedLockedNotMissing) {
  const std::string locked(platform::kLockedEntryText);
  for (const char* kind : {"ms-refresh", "mc-access"}) {
    // A fresh store for each kind, holding both entries with only one locked, installed as the
    // process-wide store.
    auto store = std::make_shared<pellux::testing::MemoryCredentialStore>();
    ASSERT_TRUE(store->write("PelluxLauncher", "a:ms-refresh", "r-a").ok());
    ASSERT_TRUE(store->write("PelluxLauncher", "a:mc-access", "m-a").ok());
    store->lock_entry("PelluxLauncher", std::string("a:") + kind);
    platform::set_credential_store(store);
    auto tokens = storage::load_account_tokens("a");
    ASSERT_FALSE(tokens.ok()) << kind;
    EXPECT_EQ(tokens.error(), locked) << kind;
    // The Locked kind lets callers tell a locked store apart from missing tokens.
    EXPECT_EQ(tokens.kind(), ErrorKind::Locked) << kind;
  }
  // Puts the fixture's store back.
  platform::set_credential_store(creds);
}

TEST_F(AccountStore, IdWithNulNeverReachesAnotherEntry) {
  put_secret("a:ms-refresh", "r-a");
  store_index("a", {"a"});
  // 13 bytes: the twelve characters of a real entry name followed by a NUL, so a lookup cut at the
  // NUL would reach "a:ms-refresh".
  std::string sneaky("a:ms-refresh\0", 13);
  ASSERT_TRUE(storage::remove_account_body(sneaky).ok());
  // The removal succeeds without deleting the existing entry.
  EXPECT_EQ(creds->entries().size(), 1u);
  // An id containing a NUL cannot open an entry; the refusal carries the storage-unavailable
  // prefix.
  auto refused = storage::open_credential_entry(sneaky, "mc-access");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Stockage sécurisé indisponible: ")) << refused.error();
  auto entry = storage::open_credential_entry("a", "mc-access");
  ASSERT_TRUE(entry.ok());
  // A valid id maps to the "PelluxLauncher" service and the user "<id>:<kind>".
  EXPECT_EQ(entry->service, "PelluxLauncher");
  EXPECT_EQ(entry->user, "a:mc-access");
}

// A stop between the index and the credential store never leaves an index line without its tokens.
TEST_F(AccountStore, RemovalStoppedBeforeTheIndexIsWrittenKeepsTheTokens) {
  store_index("a", {"a", "b"});
  put_secret("a:ms-refresh", "r-a");
  put_secret("a:mc-access", "m-a");
  std::string before = read_file(index_path());
  // The hook runs before the atomic rename of the new index; returning false makes that write fail
  // with the interrupted-call text.
  util::set_before_rename_hook([](const fs::path&) { return false; });
  auto removed = storage::remove_account_body("a");
  util::set_before_rename_hook(nullptr);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Interrupted system call (os error 4)");
  // Tokens are deleted only after the index is written, so a failed index write leaves both in
  // place.
  EXPECT_EQ(read_file(index_path()), before);
  auto tokens = storage::load_account_tokens("a");
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(tokens->ms_refresh, "r-a");
  EXPECT_EQ(tokens->mc_access, "m-a");
}

// Entries that a stopped removal left without an index line go at the next removal; entries of
// listed accounts and of other services stay, and nothing goes while the index can't be read.
TEST_F(AccountStore, RemovalSweepsEntriesNoIndexLineNames) {
  // "a" has entries but no index line, and "c" is listed and about to be removed.
  store_index("b", {"b", "c"});
  put_secret("a:ms-refresh", "r-a");
  put_secret("a:mc-access", "m-a");
  put_secret("a", "bare");
  put_secret("b:ms-refresh", "r-b");
  put_secret("b:mc-access", "m-b");
  put_secret("c:mc-access", "m-c");
  // An entry of the social service, whose user names no listed account.
  ASSERT_TRUE(creds->write("PelluxLauncherSocial", "a", "session").ok());

  // The index now lacks its accounts list and cannot be decoded.
  write_file(index_path(), "{\"activeId\": \"b\"}");
  ASSERT_FALSE(storage::remove_account_body("c").ok());
  // The failed removal deleted nothing: all seven entries remain.
  EXPECT_EQ(creds->entries().size(), 7u);

  store_index("b", {"b", "c"});
  // Removing "c" deletes c's entry and all three of a's, keeping b's tokens and the social
  // service's entry.
  ASSERT_TRUE(storage::remove_account_body("c").ok());
  std::set<std::pair<std::string, std::string>> left;
  for (const auto& [key, secret] : creds->entries()) left.insert(key);
  // std::set orders the pairs, so the check ignores the store's enumeration order.
  EXPECT_EQ(left, (std::set<std::pair<std::string, std::string>>{{"PelluxLauncher", "b:mc-access"},
                                                                   {"PelluxLauncher", "b:ms-refresh"},
                                                                   {"PelluxLauncherSocial", "a"}}));
}

TEST_F(AccountStore, AccountViews) {
  records::AccountIndex index;
  index.activeId = "b";
  index.accounts = {meta("a"), meta("b")};
  index.accounts[0].xuid = "x1";
  // The view whose id equals activeId is flagged active.
  auto views = storage::account_views(index);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0].active);
  EXPECT_TRUE(views[1].active);
  EXPECT_EQ(views[0].xuid, "x1");
  EXPECT_EQ(views[0].username, "Player_a");
  // The expiry time is left out of a view's JSON.
  EXPECT_EQ(records::to_compact(views[1]).find("minecraftExpiresAt"), std::string::npos);
  for (auto active : {std::optional<std::string>{}, std::optional<std::string>{"zz"}}) {
    // With no active id, or one naming no account, no view is flagged active.
    for (const auto& v : storage::accounts_to_ui(index.accounts, active)) EXPECT_FALSE(v.active);
  }
}

TEST_F(AccountStore, RenameSkin) {
  ASSERT_TRUE(storage::ensure_data_dir().ok());
  struct Case {
    std::string given;
    std::optional<std::string> stored;
  } cases[] = {
      {"  Mon skin  ", "Mon skin"},
      {std::string(50, 'a'), std::string(40, 'a')},
      {[] { std::string s; for (int i = 0; i < 40; ++i) s += "é"; return s; }(),
       [] { std::string s; for (int i = 0; i < 40; ++i) s += "é"; return s; }()},
      {std::string(39, 'b') + " " + "cd", std::string(39, 'b') + " "},  // the cut is not trimmed again
      {" \t\u3000", std::nullopt},
  };
  // Names are trimmed, then cut to 40 characters, not bytes: 50 'a' keep 40, while 40 'é' (80
  // bytes) stay whole; a name blank after trimming, U+3000 included, removes the entry.
  for (const auto& c : cases) {
    // Each case starts from a stored name, so the clearing case has one to remove.
    ASSERT_TRUE(storage::rename_minecraft_skin_body("skin-1", "first").ok());
    ASSERT_TRUE(storage::rename_minecraft_skin_body("skin-1", c.given).ok());
    auto names = storage::load_skin_names();
    if (c.stored) {
      ASSERT_EQ(names.names.count("skin-1"), 1u);
      EXPECT_EQ(names.names["skin-1"], *c.stored);
    } else {
      EXPECT_EQ(names.names.count("skin-1"), 0u);
    }
  }
  ASSERT_TRUE(storage::rename_minecraft_skin_body("skin-1", "").ok());
  // Clearing the last name writes an empty names object instead of deleting the file.
  EXPECT_EQ(read_file(dir() / "skin-names.json"), "{\n  \"names\": {}\n}");
}

TEST_F(AccountStore, DamagedSkinNamesReadEmptyButAreKept) {
  ASSERT_TRUE(storage::ensure_data_dir().ok());
  // A null value and an invalid UTF-8 byte both read as empty here, unlike the keys file, where
  // invalid UTF-8 fails the load.
  for (std::string damaged : {std::string("{\"names\": {\"a\": null}}"), std::string("{\"names\":{\"a\":\"\xFF\"}}")}) {
    write_file(dir() / "skin-names.json", damaged);
    // load_skin_names returns the names directly, with no error to check.
    EXPECT_TRUE(storage::load_skin_names().names.empty());
    EXPECT_EQ(read_file(dir() / "skin-names.json.corrupt"), damaged);
    ASSERT_TRUE(storage::rename_minecraft_skin_body("s", "Nom").ok());
    // The rename starts from the empty reading, so the damaged contents give way to the single new
    // name.
    EXPECT_EQ(read_file(dir() / "skin-names.json"), "{\n  \"names\": {\n    \"s\": \"Nom\"\n  }\n}");
    // Saving does not touch the .corrupt copy.
    EXPECT_EQ(read_file(dir() / "skin-names.json.corrupt"), damaged);
  }
}

TEST_F(AccountStore, SetAccountSkinUrl) {
  // Builds a skin entry whose id equals its url.
  auto skin = [](std::string url, bool active) {
    records::MinecraftSkinEntry e;
    e.id = url;
    e.url = std::move(url);
    e.variant = "CLASSIC";
    e.active = active;
    return e;
  };
  store_index("a", {"a"});
  // The active skin's url is chosen even when that skin is not first.
  ASSERT_TRUE(storage::set_account_skin_url("a", {skin("u1", false), skin("u2", true)}).ok());
  auto index = storage::load_account_index();
  EXPECT_EQ(index->accounts[0].skinUrl, "u2");
  // The save also stamps lastRefreshAt with the current UTC time, with a fraction of 3, 6 or 9
  // digits or none.
  EXPECT_NE(index->accounts[0].lastRefreshAt, "2024-05-01T10:00:00+00:00");
  EXPECT_TRUE(std::regex_match(index->accounts[0].lastRefreshAt,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));

  ASSERT_TRUE(storage::set_account_skin_url("a", {skin("u1", false), skin("u3", false)}).ok());
  // With no skin active, the first skin's url is taken.
  EXPECT_EQ(storage::load_account_index()->accounts[0].skinUrl, "u1");
  ASSERT_TRUE(storage::set_account_skin_url("a", {}).ok());
  // An empty list clears the url.
  EXPECT_EQ(storage::load_account_index()->accounts[0].skinUrl, std::nullopt);

  std::string before = read_file(index_path());
  ASSERT_TRUE(storage::set_account_skin_url("nobody", {skin("u9", true)}).ok());
  // An unknown account gives success and leaves the file byte for byte unchanged.
  EXPECT_EQ(read_file(index_path()), before);
}
