#pragma once
// Modrinth records: the search input from the page, the API's replies (search, project, versions),
// the modpack index (`modrinth.index.json`) and the results of the two install commands.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/args.hpp"
#include "records/codec.hpp"
#include "records/loader_type.hpp"

namespace pellux::records {

// Argument `input` of `search_modrinth`; every key may be missing or null. The search command
// checks and defaults the values.
struct ModrinthSearchInput {
  std::optional<std::string> query;
  std::optional<std::string> projectType;
  std::optional<std::string> minecraftVersion;
  std::optional<std::string> loader;
  std::optional<std::string> sort;
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;
};

// One search hit: read from the API's snake_case keys or from our own camelCase form, written in
// the camelCase form.
struct ModrinthProject {
  std::string projectId;
  std::optional<std::string> slug;
  std::string projectType;
  std::string title;
  std::string description;
  std::string author;
  std::vector<std::string> categories;
  std::vector<std::string> versions;  // game versions
  std::uint64_t downloads = 0;
  std::uint64_t follows = 0;
  std::optional<std::string> iconUrl;
  std::string dateModified;  // carried unchanged
  std::string latestVersion;
};

struct ModrinthSearchResult {
  std::vector<ModrinthProject> hits;
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  std::uint32_t totalHits = 0;
};

// Reply for one project.
struct ProjectInfo {
  std::string title;
  std::optional<std::string> icon_url;
};

// Expected digests of a downloaded file (pack files, version files), as hexadecimal text.
struct MrHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
};

struct VersionFile {
  std::string url;
  std::string filename;
  bool primary = false;
  std::uint64_t size = 0;
  std::optional<MrHashes> hashes;  // checked after the download when present
};

// One version of a project (the versions reply is a list of these, in reply order).
struct VersionInfo {
  std::string id;
  std::string name;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::vector<VersionFile> files;
};

struct MrEnv {
  std::optional<std::string> client;  // "unsupported" means the client does not need the file
  std::optional<std::string> server;
};

struct MrPackFile {
  std::string path;  // relative to the game folder; vetted before anything is written
  MrHashes hashes;
  std::vector<std::string> downloads;
  std::optional<MrEnv> env;
  std::optional<std::uint64_t> fileSize;
};

// A pack index whose file list is of the reader's choosing: kept whole as written (MrPackIndex),
// or taken one entry at a time as it is read (an ElementSink).
template <class Files>
struct MrPackIndexOf {
  std::uint32_t formatVersion = 0;
  std::string game;
  std::string versionId;
  std::string name;
  std::optional<std::string> summary;
  Files files;
  std::map<std::string, std::string> dependencies;
};
using MrPackIndex = MrPackIndexOf<std::vector<MrPackFile>>;

struct ModpackInstallResult {
  std::string instanceId;
  std::string instanceName;
  std::string minecraftVersion;
  LoaderType loader = LoaderType::Vanilla;  // written as its lower-case text
  std::optional<std::string> loaderVersion;
  std::uint64_t filesInstalled = 0;
};

struct ContentInstallResult {
  std::string instanceId;
  std::string filename;
  std::string destination;  // "mods", "resourcepacks" or "shaderpacks"
};

template <>
struct RecordDef<ModrinthSearchInput> {
  static constexpr std::string_view name = "ModrinthSearchInput";
  static constexpr auto fields = std::tuple{
      optional("query", &ModrinthSearchInput::query),
      optional("projectType", &ModrinthSearchInput::projectType),
      optional("minecraftVersion", &ModrinthSearchInput::minecraftVersion),
      optional("loader", &ModrinthSearchInput::loader),
      optional("sort", &ModrinthSearchInput::sort),
      optional("offset", &ModrinthSearchInput::offset),
      optional("limit", &ModrinthSearchInput::limit),
  };
};

template <>
struct RecordDef<ModrinthProject> {
  static constexpr std::string_view name = "ModrinthProject";
  static constexpr auto fields = std::tuple{
      required("projectId", &ModrinthProject::projectId).with_alias("project_id"),
      optional("slug", &ModrinthProject::slug),
      required("projectType", &ModrinthProject::projectType).with_alias("project_type"),
      required("title", &ModrinthProject::title),
      required("description", &ModrinthProject::description),
      required("author", &ModrinthProject::author),
      required("categories", &ModrinthProject::categories),
      required("versions", &ModrinthProject::versions),
      required("downloads", &ModrinthProject::downloads),
      required("follows", &ModrinthProject::follows),
      optional("iconUrl", &ModrinthProject::iconUrl).with_alias("icon_url"),
      required("dateModified", &ModrinthProject::dateModified).with_alias("date_modified"),
      required("latestVersion", &ModrinthProject::latestVersion).with_alias("latest_version"),
  };
};

template <>
struct RecordDef<ModrinthSearchResult> {
  static constexpr std::string_view name = "ModrinthSearchResult";
  static constexpr auto fields = std::tuple{
      required("hits", &ModrinthSearchResult::hits),
      required("offset", &ModrinthSearchResult::offset),
      required("limit", &ModrinthSearchResult::limit),
      required("totalHits", &ModrinthSearchResult::totalHits).with_alias("total_hits"),
  };
};

template <>
struct RecordDef<ProjectInfo> {
  static constexpr std::string_view name = "ProjectInfo";
  static constexpr auto fields = std::tuple{
      required("title", &ProjectInfo::title),
      optional("icon_url", &ProjectInfo::icon_url),
  };
};

template <>
struct RecordDef<MrHashes> {
  static constexpr std::string_view name = "MrHashes";
  static constexpr auto fields = std::tuple{
      optional("sha1", &MrHashes::sha1),
      optional("sha512", &MrHashes::sha512),
  };
};

template <>
struct RecordDef<VersionFile> {
  static constexpr std::string_view name = "VersionFile";
  static constexpr auto fields = std::tuple{
      required("url", &VersionFile::url),
      required("filename", &VersionFile::filename),
      required("primary", &VersionFile::primary),
      required("size", &VersionFile::size),
      optional("hashes", &VersionFile::hashes),
  };
};

template <>
struct RecordDef<VersionInfo> {
  static constexpr std::string_view name = "VersionInfo";
  static constexpr auto fields = std::tuple{
      required("id", &VersionInfo::id),
      required("name", &VersionInfo::name),
      defaulted("game_versions", &VersionInfo::game_versions),
      defaulted("loaders", &VersionInfo::loaders),
      defaulted("files", &VersionInfo::files),
  };
};

template <>
struct RecordDef<MrEnv> {
  static constexpr std::string_view name = "MrEnv";
  static constexpr auto fields = std::tuple{
      optional("client", &MrEnv::client),
      optional("server", &MrEnv::server),
  };
};

template <>
struct RecordDef<MrPackFile> {
  static constexpr std::string_view name = "MrPackFile";
  static constexpr auto fields = std::tuple{
      required("path", &MrPackFile::path),
      required("hashes", &MrPackFile::hashes),
      required("downloads", &MrPackFile::downloads),
      optional("env", &MrPackFile::env),
      optional("fileSize", &MrPackFile::fileSize),
  };
};

template <class Files>
struct RecordDef<MrPackIndexOf<Files>> {
  using Index = MrPackIndexOf<Files>;
  static constexpr std::string_view name = "MrPackIndex";
  static constexpr auto fields = std::tuple{
      required("formatVersion", &Index::formatVersion),
      required("game", &Index::game),
      required("versionId", &Index::versionId),
      required("name", &Index::name),
      optional("summary", &Index::summary),
      defaulted("files", &Index::files),
      defaulted("dependencies", &Index::dependencies),
  };
};

template <>
struct RecordDef<ModpackInstallResult> {
  static constexpr std::string_view name = "ModpackInstallResult";
  static constexpr auto fields = std::tuple{
      required("instanceId", &ModpackInstallResult::instanceId),
      required("instanceName", &ModpackInstallResult::instanceName),
      required("minecraftVersion", &ModpackInstallResult::minecraftVersion),
      required("loader", &ModpackInstallResult::loader),
      optional("loaderVersion", &ModpackInstallResult::loaderVersion),
      required("filesInstalled", &ModpackInstallResult::filesInstalled),
  };
};

template <>
struct RecordDef<ContentInstallResult> {
  static constexpr std::string_view name = "ContentInstallResult";
  static constexpr auto fields = std::tuple{
      required("instanceId", &ContentInstallResult::instanceId),
      required("filename", &ContentInstallResult::filename),
      required("destination", &ContentInstallResult::destination),
  };
};

// The `input` argument of `search_modrinth`.
inline Result<ModrinthSearchInput> arg_search_modrinth(const nlohmann::json& args) {
  return arg<ModrinthSearchInput>(args, "search_modrinth", "input");
}

// Reply bodies, read as text.
inline Result<ModrinthSearchResult> read_modrinth_search_result(std::string_view body) {
  return from_text<ModrinthSearchResult>(body);
}
inline Result<ProjectInfo> read_project_info(std::string_view body) { return from_text<ProjectInfo>(body); }
inline Result<std::vector<VersionInfo>> visit_vec_version_info(std::string_view body) {
  return from_text<std::vector<VersionInfo>>(body);
}
// The text of a modpack archive's `modrinth.index.json`, its file list into the type given.
template <class Files = std::vector<MrPackFile>>
Result<MrPackIndexOf<Files>> visit_mrpack_index(std::string_view text) {
  return from_text<MrPackIndexOf<Files>>(text);
}

// The game version a modpack asks for: its "minecraft" dependency, if any.
std::optional<std::string> mrpack_minecraft_version(const std::map<std::string, std::string>& dependencies);

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_MODRINTH_RECORDS(X) \
  X(ModrinthSearchInput, "ModrinthSearchInput") \
  X(ModrinthProject, "ModrinthProject") \
  X(ModrinthSearchResult, "ModrinthSearchResult") \
  X(ProjectInfo, "ProjectInfo") \
  X(VersionInfo, "VersionInfo") \
  X(std::vector<VersionInfo>, "VersionInfoList") \
  X(VersionFile, "VersionFile") \
  X(MrPackIndex, "MrPackIndex") \
  X(MrPackFile, "MrPackFile") \
  X(MrHashes, "MrHashes") \
  X(MrEnv, "MrEnv") \
  X(ModpackInstallResult, "ModpackInstallResult") \
  X(ContentInstallResult, "ContentInstallResult")
PELLUX_MODRINTH_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
