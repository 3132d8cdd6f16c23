#pragma once
// Which versions of a mod loader exist for one game version, from the loader's own source:
// Fabric's and Quilt's metadata services (JSON), Forge's and NeoForge's `maven-metadata.xml`.
// The install job takes the first entry when an instance names no loader version, so order
// matters. Nothing is cached.
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/loader_type.hpp"
#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Request paths below each service's base address.
inline constexpr std::string_view kFabricLoaderPath = "/v2/versions/loader/";
inline constexpr std::string_view kQuiltLoaderPath = "/v3/versions/loader/";
inline constexpr std::string_view kForgeMetadataPath = "/net/minecraftforge/forge/maven-metadata.xml";
inline constexpr std::string_view kNeoforgeMetadataPath = "/releases/net/neoforged/neoforge/maven-metadata.xml";

// The content of every <version> element, in document order (nothing else of the XML is read).
std::vector<std::string> extract_maven_versions(std::string_view metadata);

// Fabric's or Quilt's reply: one entry per element whose `loader` → `version` is a text. Fabric
// takes `stable` from the same object when it is a boolean; Quilt entries are stable. A reply that
// is not an array gives no entries.
std::vector<records::LoaderVersionEntry> fabric_loader_versions(const nlohmann::json& reply);
std::vector<records::LoaderVersionEntry> quilt_loader_versions(const nlohmann::json& reply);

// Forge: versions starting "{game version}-", that prefix removed, newest (last in the file) first.
std::vector<records::LoaderVersionEntry> forge_loader_versions(std::string_view metadata,
                                                               std::string_view game_version);
// NeoForge: for game version 1.X.Y the versions starting "X.Y.", whole, newest first; none for a
// game version of another shape.
std::vector<records::LoaderVersionEntry> neoforge_loader_versions(std::string_view metadata,
                                                                  std::string_view game_version);

// The first pieces of NeoForge's versions for a game version: "20.1." for "1.20.1" (later pieces
// ignored); empty for a game version of another shape.
std::string neoforge_prefix(std::string_view game_version);

// Fetches and reads the loader's source; vanilla gives the empty list without a request.
// Failures: the request's text, unchanged. A stop ends the request as in net's Request.
Result<std::vector<records::LoaderVersionEntry>> list_loader_versions(records::LoaderType loader,
                                                                      std::string_view game_version,
                                                                      std::stop_token stop = {});

}  // namespace pellux::minecraft
