/*
 * Fetches the server catalog from the services endpoint. It builds the URL, adding `_refresh` when
 * forced, POSTs the keys as JSON with no-cache headers under one time limit, checks the status,
 * parses the body and reads the catalog. An `_validKeyIndexes` array in the reply prunes the
 * stored keys first, but only when the file still equals the list that was sent. Single-profile
 * lookups always force a fresh fetch.
 */
#include "server_profiles/catalog.hpp"

#include <cstdint>

#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "storage/access_keys.hpp"

namespace pellux::server_profiles {
namespace {

// Milliseconds since 1970 as a signed decimal (negative before).
std::string unix_millis_text() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Result<std::string> request_url(bool force) {
  auto endpoint = net::parse_url(net::service_url(net::Service::Services, kCatalogPath));
  if (!endpoint) return fail(ErrorKind::Invalid, "URL services Pellux invalide: " + endpoint.error());
  if (endpoint->scheme != "http" && endpoint->scheme != "https") {
    // The client speaks nothing else.
    return fail(ErrorKind::Invalid, "Client HTTP Pellux invalide: schéma non pris en charge: " + endpoint->scheme);
  }
  // Example: query "v=1" becomes "v=1&_refresh=123", and an empty query becomes "_refresh=123";
  // `has_query` is set because the query is now never empty.
  if (force) {
    if (!endpoint->query.empty()) endpoint->query += '&';
    endpoint->query += "_refresh=" + unix_millis_text();
    endpoint->has_query = true;
  }
  return endpoint->href();
}

net::Request catalog_request(std::string url, const std::vector<std::string>& keys) {
  net::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {
      {"accept", "application/json"},
      {"cache-control", "no-cache, no-store, max-age=0, must-revalidate"},
      {"pragma", "no-cache"},
  };
  request.body = net::json_body(nlohmann::json{{"keys", keys}});
  request.total_limit = kCatalogTimeLimit;
  return request;
}

// Drops the keys the reply found invalid, only if the file still holds exactly the list sent.
Status prune_access_keys(const std::vector<std::string>& sent, const std::set<std::size_t>& valid) {
  return storage::update_server_access_keys_if([&](std::vector<std::string>& stored) {
    // If the file changed since `sent` was loaded, the indexes describe another list, so false is
    // returned and nothing is pruned.
    if (stored != sent) return false;
    stored = keep_valid_access_keys(stored, valid);
    return true;
  });
}

}  // namespace

std::set<std::size_t> valid_key_indexes(const nlohmann::json& list) {
  std::set<std::size_t> valid;
  if (!list.is_array()) return valid;
  for (const nlohmann::json& element : list) {
    // Negative integers, floats (1.0, 1e0), texts and the rest never count.
    if (!element.is_number_unsigned()) continue;
    std::uint64_t index = element.get<std::uint64_t>();
    // Indexes too large for size_t are dropped here; indexes past the end of the key list are kept
    // but match nothing later.
    if (index <= SIZE_MAX) valid.insert(static_cast<std::size_t>(index));
  }
  return valid;
}

std::vector<std::string> keep_valid_access_keys(const std::vector<std::string>& keys,
                                                const std::set<std::size_t>& valid) {
  std::vector<std::string> kept;
  // Example: keys {k0, k1, k2} with valid {0, 2, 7} keep {k0, k2}, and 7 is ignored. An empty set
  // keeps nothing, so an empty `_validKeyIndexes` array clears every stored key.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (valid.contains(i)) kept.push_back(keys[i]);
  }
  return kept;
}

Result<records::ServerCatalog> fetch_server_catalog(const std::vector<std::string>& keys, bool force) {
  PELLUX_TRY(std::string url, request_url(force));
  auto response = net::send_bounded(catalog_request(std::move(url), keys), net::kServiceReplyCeiling);
  if (!response) return fail(ErrorKind::Network, "Services Pellux indisponibles: " + response.error());
  if (!response->success()) {
    return fail(ErrorKind::Network, "Services Pellux HTTP " + net::status_text(response->status));
  }
  auto tree = net::parse_json_body(response->body);
  if (!tree) return fail(ErrorKind::Network, "Réponse Pellux invalide: " + tree.error());

  // Pruning runs before the catalog is read, so a reply whose catalog is invalid still prunes. A
  // pruning failure fails the whole fetch. A non-object reply or a missing or non-array field
  // leaves the keys untouched.
  if (tree->is_object()) {
    auto indexes = tree->find("_validKeyIndexes");
    if (indexes != tree->end() && indexes->is_array()) {
      PELLUX_CHECK(prune_access_keys(keys, valid_key_indexes(*indexes)));
    }
  }

  auto catalog = records::read_server_catalog(*tree);
  if (!catalog) return fail(ErrorKind::Network, "Réponse Pellux invalide: " + catalog.error());
  return catalog;
}

Result<records::ServerCatalog> load_server_catalog(bool force) {
  PELLUX_TRY(std::vector<std::string> keys, storage::load_server_access_keys());
  return fetch_server_catalog(keys, force);
}

Result<records::ServerProfile> find_server_profile(std::string_view profile_id) {
  PELLUX_TRY(records::ServerCatalog catalog, load_server_catalog(true));
  // The catalog is a local copy, so the matching profile is moved out rather than copied.
  for (records::ServerProfile& profile : catalog.servers) {
    if (profile.id == profile_id) return std::move(profile);
  }
  return fail(ErrorKind::NotFound,
              "Profil serveur introuvable ou clé d'accès manquante: " + std::string(profile_id));
}

Result<records::ServerProfile> require_server_profile_access(std::string_view profile_id) {
  auto profile = find_server_profile(profile_id);
  // The underlying failure, whether network, HTTP or not found, is discarded: every failure
  // becomes NotFound with the access text.
  if (!profile) return fail(ErrorKind::NotFound, std::string(kProfileAccessText));
  return profile;
}

}  // namespace pellux::server_profiles
