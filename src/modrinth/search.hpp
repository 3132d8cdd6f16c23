#pragma once
// The Modrinth explorer's search: filters checked before anything is sent, turned into facets,
// one GET of the search address, Modrinth's page of hits answered in our camelCase form.
#include <string>

#include "records/modrinth.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

// The query text of the search address (five form-encoded pairs, always in this order), or the
// text of the first filter that does not pass: "Type Modrinth invalide", "Version Minecraft
// invalide", "Loader invalide", "Tri Modrinth invalide".
Result<std::string> build_search_query(const records::ModrinthSearchInput& input);

// Failures: the filter texts, "Modrinth inaccessible: {}", "Modrinth HTTP {status}: {body}",
// "Réponse Modrinth invalide: {}".
Result<records::ModrinthSearchResult> search_modrinth(const records::ModrinthSearchInput& input);

}  // namespace pellux::modrinth
