/*
 * Validates a key typed by the player and stores it only if the service's catalog, fetched with
 * the key added, holds a profile id that the stored keys alone do not give. The key is trimmed and
 * its length checked, then two forced catalogs are fetched, one with the stored keys and one with
 * the key appended. Their id sets are compared, and only on a new id is the stored list replaced
 * under the file's lock.
 */
#include "server_profiles/access_key_command.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "server_profiles/catalog.hpp"
#include "storage/access_keys.hpp"
#include "util/unicode.hpp"

namespace pellux::server_profiles {
namespace {

std::set<std::string> collect_profile_ids(const records::ServerCatalog& catalog) {
  std::set<std::string> ids;
  for (const records::ServerProfile& profile : catalog.servers) ids.insert(profile.id);
  return ids;
}

}  // namespace

Result<records::ServerCatalog> add_server_access_key_body(std::string_view key) {
  const std::string trimmed(util::trim_unicode(key));
  if (trimmed.empty()) return fail(ErrorKind::Invalid, "Entre une clé d'accès.");
  if (trimmed.size() > kAccessKeyMaxBytes) return fail(ErrorKind::Invalid, "Clé d'accès invalide.");

  PELLUX_TRY(std::vector<std::string> stored, storage::load_server_access_keys());
  // A key already stored is not added twice: the answer is the forced catalog of the stored list,
  // whose reply may still prune the file.
  if (std::find(stored.begin(), stored.end(), trimmed) != stored.end()) return fetch_server_catalog(stored, true);

  PELLUX_TRY(records::ServerCatalog before, fetch_server_catalog(stored, true));
  std::vector<std::string> extended = stored;
  extended.push_back(trimmed);
  PELLUX_TRY(records::ServerCatalog after, fetch_server_catalog(extended, true));

  // Only ids count, so before {a} and after {a, b} stores the key, while before {a} and after {a}
  // fails even if profile a changed.
  const std::set<std::string> known = collect_profile_ids(before);
  bool opens_new = std::any_of(after.servers.begin(), after.servers.end(),
                               [&](const records::ServerProfile& p) { return !known.contains(p.id); });
  if (!opens_new) return fail(ErrorKind::Invalid, "Clé invalide ou aucun nouveau profil associé à cette clé.");

  // Under the file's lock, like the pruning: the list loaded above plus the key.
  PELLUX_CHECK(storage::update_server_access_keys_if([&](std::vector<std::string>& keys) {
    // Whatever the file holds at this point is replaced by the list loaded at the start plus the
    // new key.
    keys = extended;
    return true;
  }));
  return after;
}

}  // namespace pellux::server_profiles
