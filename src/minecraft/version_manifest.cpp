/*
 * Turns the version manifest into a list of release entries: fetch_version_manifest requests it
 * from the metadata service and passes the parsed JSON to releases_from_manifest, and
 * find_game_version then searches that list by id.
 */
#include "minecraft/version_manifest.hpp"

#include "minecraft/json_members.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"

namespace pellux::minecraft {

std::vector<records::GameVersionEntry> releases_from_manifest(const nlohmann::json& manifest) {
  std::vector<records::GameVersionEntry> out;
  const nlohmann::json* versions = detail::array_member(manifest, "versions");
  if (versions == nullptr) return out;
  for (const auto& entry : *versions) {
    const std::string* id = detail::text_member(entry, "id");
    const std::string* type = detail::text_member(entry, "type");
    const std::string* release_time = detail::text_member(entry, "releaseTime");
    const std::string* url = detail::text_member(entry, "url");
    // An entry missing any of the four texts, or holding a non-text one, is skipped without a
    // report, so a malformed manifest only yields a shorter list.
    if (id == nullptr || type == nullptr || release_time == nullptr || url == nullptr) continue;
    if (*type != "release") continue;
    out.push_back({*id, *type, *release_time, *url});
  }
  return out;
}

Result<std::vector<records::GameVersionEntry>> fetch_version_manifest(std::stop_token stop) {
  PELLUX_TRY(auto manifest, net::http_get_json(net::service_url(net::Service::MojangMeta, kVersionManifestPath),
                                               std::move(stop)));
  return releases_from_manifest(manifest);
}

std::optional<records::GameVersionEntry> find_game_version(const std::vector<records::GameVersionEntry>& versions,
                                                           std::string_view name) {
  for (const auto& entry : versions) {
    // A linear scan that returns a copy of the first match; a later entry with the same id is
    // never reached.
    if (entry.id == name) return entry;
  }
  return std::nullopt;
}

}  // namespace pellux::minecraft
