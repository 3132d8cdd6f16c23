#include "server_profiles/pack_paths.hpp"

#include <algorithm>

#include "net/base_urls.hpp"
#include "net/url.hpp"
#include "util/fs/paths.hpp"
#include "util/unicode.hpp"

namespace pellux::server_profiles {

std::optional<std::string> resolve_services_url(const records::ServerProfile& profile) {
  if (!profile.pack.manifest) return std::nullopt;
  const std::string& manifest = *profile.pack.manifest;
  if (manifest.starts_with("http://") || manifest.starts_with("https://")) return manifest;
  auto base = net::parse_url(net::base_url(net::Service::Services));
  if (!base) return std::nullopt;
  base->path.assign(1, '/');  // not a literal: GCC 12 warns wrongly (-Wrestrict) on that assignment
  base->query.clear();
  base->has_query = false;
  base->fragment.clear();
  base->has_fragment = false;
  auto resolved = net::parse_url(manifest, *base);
  if (!resolved) return std::nullopt;
  return resolved->href();
}

std::string normalize_pack_path(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string_view rest = slashed;
  rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
  return util::to_lower_full(rest);
}

std::string pack_place(std::string_view path) { return util::relative_place(path); }

void FilesByPlace::add(records::ServerPackFile&& entry) {
  // Left to the player before places are folded: an optional entry never takes the place of a
  // required one listed before it.
  if (entry.optional.value_or(false)) return;
  std::string place = pack_place(entry.path);
  LastByKey::add(std::move(place), std::move(entry));
}

void RemovalsByPlace::add(std::string&& entry) {
  if (places.insert(pack_place(entry)).second) entries.push_back(std::move(entry));
}

}  // namespace pellux::server_profiles
