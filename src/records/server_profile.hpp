#pragma once
// The maker's server catalog (read from the service's reply tree, written back to the page) and
// the records of a server pack manifest (read from the manifest text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"
#include "records/loader_type.hpp"

namespace pellux::records {

struct ServerLoader {
  LoaderType type = LoaderType::Vanilla;
  std::optional<std::string> version;
};

// The record carries no default port; status commands use 25565 when `port` holds nothing.
struct ServerEndpoint {
  std::string host;
  std::optional<std::uint16_t> port;
};

struct ServerProfileBranding {
  std::optional<std::string> accent;
  std::optional<std::string> banner;
  std::optional<std::string> icon;
};

struct ServerProfilePack {
  std::string version;
  std::optional<std::string> manifest;
};

struct ServerProfile {
  std::string id;
  std::string name;
  std::optional<std::string> shortDescription;
  std::string description;
  std::string minecraftVersion;
  ServerLoader loader;
  std::optional<ServerEndpoint> server;
  std::optional<ServerProfileBranding> branding;
  ServerProfilePack pack;
  std::optional<std::string> website;
  std::optional<std::string> discord;
  std::optional<bool> featured;
  std::optional<bool> allowExtraMods;  // extra mods are kept only when this is true
};

struct ServerCatalog {
  std::uint32_t version = 0;
  std::optional<std::string> updatedAt;  // kept as given, not parsed
  std::vector<ServerProfile> servers;
};

// One entry of a pack manifest's `files`.
struct ServerPackFile {
  std::string path;
  std::string url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
  std::optional<bool> optional;  // true: the sync skips the entry
};

// A pack manifest whose lists are of the reader's choosing: kept whole as written
// (ServerPackManifest), or taken one entry at a time as they are read (an ElementSink).
template <class Files, class Remove>
struct PackManifestOf {
  std::string version;
  Files files;
  std::optional<Remove> remove;
};
using ServerPackManifest = PackManifestOf<std::vector<ServerPackFile>, std::vector<std::string>>;

template <>
struct RecordDef<ServerLoader> {
  static constexpr std::string_view name = "ServerLoader";
  static constexpr auto fields = std::tuple{
      required("type", &ServerLoader::type),
      optional("version", &ServerLoader::version),
  };
};

template <>
struct RecordDef<ServerEndpoint> {
  static constexpr std::string_view name = "ServerEndpoint";
  static constexpr auto fields = std::tuple{
      required("host", &ServerEndpoint::host),
      optional("port", &ServerEndpoint::port),
  };
};

template <>
struct RecordDef<ServerProfileBranding> {
  static constexpr std::string_view name = "ServerProfileBranding";
  static constexpr auto fields = std::tuple{
      optional("accent", &ServerProfileBranding::accent),
      optional("banner", &ServerProfileBranding::banner),
      optional("icon", &ServerProfileBranding::icon),
  };
};

template <>
struct RecordDef<ServerProfilePack> {
  static constexpr std::string_view name = "ServerProfilePack";
  static constexpr auto fields = std::tuple{
      required("version", &ServerProfilePack::version),
      optional("manifest", &ServerProfilePack::manifest),
  };
};

template <>
struct RecordDef<ServerProfile> {
  static constexpr std::string_view name = "ServerProfile";
  static constexpr auto fields = std::tuple{
      required("id", &ServerProfile::id),
      required("name", &ServerProfile::name),
      optional("shortDescription", &ServerProfile::shortDescription),
      required("description", &ServerProfile::description),
      required("minecraftVersion", &ServerProfile::minecraftVersion),
      required("loader", &ServerProfile::loader),
      optional("server", &ServerProfile::server),
      optional("branding", &ServerProfile::branding),
      required("pack", &ServerProfile::pack),
      optional("website", &ServerProfile::website),
      optional("discord", &ServerProfile::discord),
      optional("featured", &ServerProfile::featured),
      optional("allowExtraMods", &ServerProfile::allowExtraMods),
  };
};

template <>
struct RecordDef<ServerCatalog> {
  static constexpr std::string_view name = "ServerCatalog";
  static constexpr auto fields = std::tuple{
      required("version", &ServerCatalog::version),
      optional("updatedAt", &ServerCatalog::updatedAt),
      required("servers", &ServerCatalog::servers),
  };
};

template <>
struct RecordDef<ServerPackFile> {
  static constexpr std::string_view name = "ServerPackFile";
  static constexpr auto fields = std::tuple{
      required("path", &ServerPackFile::path),
      required("url", &ServerPackFile::url),
      optional("sha1", &ServerPackFile::sha1),
      optional("size", &ServerPackFile::size),
      optional("optional", &ServerPackFile::optional),
  };
};

template <class Files, class Remove>
struct RecordDef<PackManifestOf<Files, Remove>> {
  using Manifest = PackManifestOf<Files, Remove>;
  static constexpr std::string_view name = "ServerPackManifest";
  static constexpr auto fields = std::tuple{
      required("version", &Manifest::version),
      required("files", &Manifest::files),
      optional("remove", &Manifest::remove),
  };
};

// The catalog from the service's reply tree (`_validKeyIndexes` and other keys are skipped).
inline Result<ServerCatalog> read_server_catalog(const nlohmann::json& tree) {
  return from_tree<ServerCatalog>(tree);
}
// A pack manifest document, read from its text, its lists into the types given.
template <class Files = std::vector<ServerPackFile>, class Remove = std::vector<std::string>>
Result<PackManifestOf<Files, Remove>> visit_server_pack_manifest(std::string_view text) {
  return from_text<PackManifestOf<Files, Remove>>(text);
}

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_SERVER_PROFILE_RECORDS(X) \
  X(ServerCatalog, "ServerCatalog") \
  X(ServerProfile, "ServerProfile") \
  X(ServerLoader, "ServerLoader") \
  X(ServerEndpoint, "ServerEndpoint") \
  X(ServerProfileBranding, "ServerProfileBranding") \
  X(ServerProfilePack, "ServerProfilePack") \
  X(ServerPackFile, "ServerPackFile") \
  X(std::vector<ServerPackFile>, "ServerPackFileList") \
  X(ServerPackManifest, "ServerPackManifest")
PELLUX_SERVER_PROFILE_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
