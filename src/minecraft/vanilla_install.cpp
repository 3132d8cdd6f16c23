#include "minecraft/vanilla_install.hpp"

#include <string>
#include <vector>

#include "minecraft/install_files.hpp"
#include "minecraft/json_members.hpp"
#include "minecraft/version_manifest.hpp"
#include "minecraft/version_profile.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "net/transfer.hpp"

namespace pellux::minecraft {

namespace {

using detail::check_plain_name;
using detail::checked_relative;
using detail::create_folder;
using detail::is_sha1_hex;
using detail::member;
using detail::refused_path;
using detail::sha1_of;
using detail::sweep_install_temporaries;
using detail::text_member;
using detail::write_json_file;

// The size a document gives for a file, so that a longer body is stopped on the way.
std::optional<std::uint64_t> size_of(const nlohmann::json& download) {
  auto size = download.find("size");
  if (size == download.end() || !size->is_number_unsigned()) return std::nullopt;
  return size->get<std::uint64_t>();
}

// A library download ({url, path, sha1?}) below the libraries folder, when its url and path are texts.
Status add_library_download(std::vector<net::Download>& list, const nlohmann::json* download,
                            const std::filesystem::path& libraries) {
  if (download == nullptr) return {};
  const std::string* url = text_member(*download, "url");
  const std::string* path = text_member(*download, "path");
  if (url == nullptr || path == nullptr) return {};
  PELLUX_TRY(auto relative, checked_relative(*path));
  list.push_back({*url, libraries / relative, sha1_of(*download), size_of(*download)});
  return {};
}

}  // namespace

namespace detail {

Status add_libraries(std::vector<net::Download>& list, const nlohmann::json& version,
                     const std::filesystem::path& libraries) {
  const nlohmann::json* all = detail::array_member(version, "libraries");
  if (all == nullptr) return {};
  for (const auto& library : *all) {
    const nlohmann::json* rules = member(library, "rules");
    if (!rules_allow(rules != nullptr ? *rules : nlohmann::json())) continue;
    const nlohmann::json* downloads = member(library, "downloads");
    const nlohmann::json* artifact = downloads ? member(*downloads, "artifact") : nullptr;
    PELLUX_CHECK(add_library_download(list, artifact, libraries));
    if (auto classifier = natives_classifier(library)) {
      const nlohmann::json* classifiers = downloads ? member(*downloads, "classifiers") : nullptr;
      PELLUX_CHECK(add_library_download(list, classifiers ? member(*classifiers, *classifier) : nullptr, libraries));
    }
  }
  return {};
}

}  // namespace detail

namespace {

// Fetches the asset index, writes it to indexes/{id}.json and lists its objects by name.
Status add_assets(std::vector<net::Download>& list, const nlohmann::json& version, const std::filesystem::path& assets) {
  const nlohmann::json* asset_index = member(version, "assetIndex");
  const std::string* url = asset_index ? text_member(*asset_index, "url") : nullptr;
  if (url == nullptr) return {};
  PELLUX_TRY(auto index, net::http_get_json(*url));
  const std::string* given_id = text_member(*asset_index, "id");
  const std::string index_id = given_id ? *given_id : "legacy";
  PELLUX_CHECK(check_plain_name(index_id));
  const std::filesystem::path indexes = assets / "indexes";
  PELLUX_CHECK(create_folder(indexes));
  PELLUX_CHECK(write_json_file(indexes / (index_id + ".json"), index));

  return detail::add_asset_objects(list, index, assets);
}

}  // namespace

namespace detail {

Status add_asset_objects(std::vector<net::Download>& list, const nlohmann::json& index,
                         const std::filesystem::path& assets) {
  const nlohmann::json* objects = member(index, "objects");
  if (objects == nullptr || !objects->is_object()) return {};
  const std::filesystem::path object_dir = assets / "objects";
  for (const auto& [name, object] : objects->items()) {  // ascending byte order of the names
    const std::string* hash = text_member(object, "hash");
    if (hash == nullptr) continue;
    if (!is_sha1_hex(*hash)) return refused_path(*hash);
    const std::string prefix = hash->substr(0, 2);
    list.push_back({net::service_url(net::Service::MojangAssets, "/" + prefix + "/" + *hash),
                    object_dir / prefix / *hash, *hash, size_of(object)});
  }
  return {};
}

}  // namespace detail

Result<nlohmann::json> install_vanilla_files(const EventSink& sink, std::string_view version_name,
                                             const VanillaInstallOptions& options) {
  emit_progress(sink, {"manifest", 0, 1, std::string(kManifestStageMessage)}, options.server_progress);
  PELLUX_TRY(auto versions, fetch_version_manifest());
  auto entry = find_game_version(versions, version_name);
  if (!entry) return fail(ErrorKind::NotFound, "Version Minecraft inconnue: " + std::string(version_name));
  PELLUX_TRY(auto version, net::http_get_json(entry->url));

  PELLUX_TRY(auto game, game_dir());
  const std::string* id = text_member(version, "id");
  if (id == nullptr) return fail(ErrorKind::Invalid, "Manifest Minecraft sans id");
  PELLUX_CHECK(check_plain_name(*id));
  const std::filesystem::path version_dir = game / "versions" / *id;
  PELLUX_CHECK(create_folder(version_dir));
  PELLUX_CHECK(write_json_file(version_dir / (*id + ".json"), version));

  std::vector<net::Download> list;
  const nlohmann::json* downloads = member(version, "downloads");
  if (const nlohmann::json* client = downloads ? member(*downloads, "client") : nullptr) {
    if (const std::string* url = text_member(*client, "url")) {
      list.push_back({*url, version_dir / (*id + ".jar"), sha1_of(*client), size_of(*client)});
    }
  }
  PELLUX_CHECK(detail::add_libraries(list, version, game / "libraries"));
  PELLUX_CHECK(add_assets(list, version, game / "assets"));

  const std::uint64_t total = list.empty() ? 1 : list.size();
  net::TransferOptions transfer;
  transfer.max_in_flight = options.max_in_flight;
  transfer.on_entry_done = [&](std::size_t position) {
    std::string message = "Téléchargement des fichiers… " + std::to_string(position) + "/" + std::to_string(total);
    emit_progress(sink, {"download", position, total, std::move(message)}, options.server_progress);
  };
  sweep_install_temporaries(list, {version_dir, game / "assets" / "indexes"});
  PELLUX_CHECK(net::run_downloads(list, transfer));
  return version;
}

}  // namespace pellux::minecraft
