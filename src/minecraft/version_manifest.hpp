#pragma once
// Mojang's version manifest: the list of game versions the launcher offers.
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

inline constexpr std::string_view kVersionManifestPath = "/mc/game/version_manifest_v2.json";

// The releases of a manifest, in its order: entries of type "release" whose `id`, `type`,
// `releaseTime` and `url` are all texts. Anything else (no `versions` array included) gives fewer
// entries, never an error.
std::vector<records::GameVersionEntry> releases_from_manifest(const nlohmann::json& manifest);

// Fetches the manifest from Mojang's metadata host (nothing cached) and keeps its releases.
// Failures: the request's text, unchanged.
Result<std::vector<records::GameVersionEntry>> fetch_version_manifest(std::stop_token stop = {});

// The first entry whose `id` equals `name` byte for byte.
std::optional<records::GameVersionEntry> find_game_version(const std::vector<records::GameVersionEntry>& versions,
                                                           std::string_view name);

}  // namespace pellux::minecraft
