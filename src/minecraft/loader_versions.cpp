/*
 * Turns each loader's published version list into LoaderVersionEntry lists. list_loader_versions
 * picks the service for the loader and fetches JSON (Fabric, Quilt) or XML text (Forge, NeoForge)
 * with the caller's stop token, then hands the reply to the matching parser. meta_loader_versions
 * reads the JSON arrays. maven_loader_versions keeps the <version> texts found by
 * extract_maven_versions that start with a prefix, then reverses them so the entry listed last in
 * the file comes first. neoforge_prefix derives the NeoForge prefix from the game version.
 */
#include "minecraft/loader_versions.hpp"

#include <algorithm>
#include <optional>

#include "minecraft/json_members.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"

namespace pellux::minecraft {

std::vector<std::string> extract_maven_versions(std::string_view metadata) {
  // The same matches as the pattern <version>([^<]+)</version> searched left to right.
  static constexpr std::string_view kOpen = "<version>";
  static constexpr std::string_view kClose = "</version>";
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t open = metadata.find(kOpen, from);
    if (open == std::string_view::npos) break;
    std::size_t start = open + kOpen.size();
    std::size_t end = metadata.find('<', start);
    // A match needs non-empty text whose first '<' begins the close tag: "<version></version>" and
    // "<version>1<b></version>" both give nothing.
    if (end != std::string_view::npos && end > start && metadata.substr(end, kClose.size()) == kClose) {
      out.emplace_back(metadata.substr(start, end - start));
      // The next search starts after the close tag, so text inside a match is never searched
      // again.
      from = end + kClose.size();
    } else {
      // A failed candidate resumes one byte past its open tag, so a later "<version>" is still
      // found.
      from = open + 1;
    }
  }
  return out;
}

namespace {

// The entries of a metadata service's reply; `stable_of` gives each entry's flag.
template <class StableOf>
std::vector<records::LoaderVersionEntry> meta_loader_versions(const nlohmann::json& reply, StableOf stable_of) {
  std::vector<records::LoaderVersionEntry> out;
  if (!reply.is_array()) return out;
  for (const auto& element : reply) {
    const nlohmann::json* loader = detail::member(element, "loader");
    // Elements without a `loader` object or a text `version` are skipped, not reported.
    if (loader == nullptr) continue;
    const std::string* version = detail::text_member(*loader, "version");
    if (version == nullptr) continue;
    out.push_back({*version, stable_of(*loader)});
  }
  return out;
}

// Versions of the metadata starting with `prefix` (a non-empty one), newest first; `keep_prefix`
// says whether an entry keeps it.
std::vector<records::LoaderVersionEntry> maven_loader_versions(std::string_view metadata, std::string_view prefix,
                                                               bool keep_prefix) {
  std::vector<records::LoaderVersionEntry> out;
  // An empty prefix would keep every version, so it yields none; this is how NeoForge gives no
  // entries for game versions of another shape.
  if (prefix.empty()) return out;
  for (std::string& version : extract_maven_versions(metadata)) {
    if (!version.starts_with(prefix)) continue;
    // Forge "1.20.1-47.2.0" with prefix "1.20.1-" becomes "47.2.0"; NeoForge "20.1.80" with prefix
    // "20.1." stays whole.
    out.push_back({keep_prefix ? std::move(version) : version.substr(prefix.size()), true});
  }
  // The install job takes the first entry, so the version listed last in the metadata becomes the
  // default.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

std::string neoforge_prefix(std::string_view game_version) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    std::size_t dot = game_version.find('.', from);
    pieces.push_back(game_version.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  // "1.20" has two pieces and gives empty; "1.20.1" gives "20.1."; pieces after the third are
  // ignored.
  if (pieces.size() < 3 || pieces[0] != "1") return {};
  return std::string(pieces[1]) + "." + std::string(pieces[2]) + ".";
}


std::vector<records::LoaderVersionEntry> fabric_loader_versions(const nlohmann::json& reply) {
  return meta_loader_versions(reply, [](const nlohmann::json& loader) -> std::optional<bool> {
    const nlohmann::json* stable = detail::member(loader, "stable");
    // A missing or non-boolean `stable` leaves the flag unset instead of false.
    if (stable == nullptr || !stable->is_boolean()) return std::nullopt;
    return stable->get<bool>();
  });
}

std::vector<records::LoaderVersionEntry> quilt_loader_versions(const nlohmann::json& reply) {
  return meta_loader_versions(reply, [](const nlohmann::json&) -> std::optional<bool> { return true; });
}

std::vector<records::LoaderVersionEntry> forge_loader_versions(std::string_view metadata,
                                                               std::string_view game_version) {
  // The Forge prefix always ends with "-", so it is never empty even for an empty game version.
  return maven_loader_versions(metadata, std::string(game_version) + "-", false);
}

std::vector<records::LoaderVersionEntry> neoforge_loader_versions(std::string_view metadata,
                                                                  std::string_view game_version) {
  return maven_loader_versions(metadata, neoforge_prefix(game_version), true);
}

Result<std::vector<records::LoaderVersionEntry>> list_loader_versions(records::LoaderType loader,
                                                                      std::string_view game_version,
                                                                      std::stop_token stop) {
  using records::LoaderType;
  switch (loader) {
    case LoaderType::Vanilla:
      return std::vector<records::LoaderVersionEntry>{};
    case LoaderType::Fabric: {
      std::string path = std::string(kFabricLoaderPath) + std::string(game_version);
      // PELLUX_TRY returns the request's failure unchanged; the reply is parsed only on success.
      PELLUX_TRY(auto reply, net::http_get_json(net::service_url(net::Service::FabricMeta, path), stop));
      return fabric_loader_versions(reply);
    }
    case LoaderType::Quilt: {
      std::string path = std::string(kQuiltLoaderPath) + std::string(game_version);
      PELLUX_TRY(auto reply, net::http_get_json(net::service_url(net::Service::QuiltMeta, path), stop));
      return quilt_loader_versions(reply);
    }
    case LoaderType::Forge: {
      PELLUX_TRY(auto text, net::http_get_text(net::service_url(net::Service::ForgeMaven, kForgeMetadataPath), stop));
      return forge_loader_versions(text, game_version);
    }
    case LoaderType::NeoForge: {
      PELLUX_TRY(auto text, net::http_get_text(net::service_url(net::Service::NeoforgeMaven, kNeoforgeMetadataPath), stop));
      return neoforge_loader_versions(text, game_version);
    }
  }
  // Reached only for a LoaderType value that none of the cases above names.
  return std::vector<records::LoaderVersionEntry>{};
}

}  // namespace pellux::minecraft
