#pragma once
// Adding an access key typed by the player: stored only when it opens a profile that the stored
// keys do not already open.
#include <cstddef>
#include <string_view>

#include "records/server_profile.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

// In UTF-8 bytes, after trimming.
inline constexpr std::size_t kAccessKeyMaxBytes = 160;

// The catalog after the key, or "Entre une clé d'accès.", "Clé d'accès invalide.",
// "Clé invalide ou aucun nouveau profil associé à cette clé.", or a catalog or storage text.
Result<records::ServerCatalog> add_server_access_key_body(std::string_view key);

}  // namespace pellux::server_profiles
