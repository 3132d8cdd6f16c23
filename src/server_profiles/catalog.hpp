#pragma once
// The maker's catalog of server profiles. Nothing is cached: every operation sends one request
// carrying all the keys it is given, and a reply that lists the valid ones prunes the stored keys
// it answered for.
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/server_profile.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kCatalogPath = "/api/catalog.php";
// The whole exchange, connection included.
inline constexpr std::chrono::seconds kCatalogTimeLimit{8};
inline constexpr std::string_view kProfileAccessText = "Ce profil nécessite une clé d'accès valide.";

// The positions that `_validKeyIndexes` names: only non-negative JSON integers written without
// fraction or exponent count. Anything but an array gives nothing.
std::set<std::size_t> valid_key_indexes(const nlohmann::json& list);
// The keys whose position is in `valid`, in their order.
std::vector<std::string> keep_valid_access_keys(const std::vector<std::string>& keys,
                                                const std::set<std::size_t>& valid);

// One POST with `keys` in their order; `force` adds `_refresh` (Unix milliseconds). When the reply
// lists valid positions and the stored keys still equal `keys`, the invalid ones are dropped from
// the file under its lock.
Result<records::ServerCatalog> fetch_server_catalog(const std::vector<std::string>& keys, bool force);
// fetch_server_catalog with the stored keys.
Result<records::ServerCatalog> load_server_catalog(bool force);
// The first profile with that id in a fresh (forced) catalog, or
// "Profil serveur introuvable ou clé d'accès manquante: {}"; catalog failures pass unchanged.
Result<records::ServerProfile> find_server_profile(std::string_view profile_id);
// find_server_profile with every failure turned into kProfileAccessText.
Result<records::ServerProfile> require_server_profile_access(std::string_view profile_id);

}  // namespace pellux::server_profiles
