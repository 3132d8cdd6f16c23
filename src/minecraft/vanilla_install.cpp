#include "minecraft/vanilla_install.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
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
using detail::size_of;
using detail::sweep_install_temporaries;
using detail::text_member;
using detail::write_json_file;

// A library download ({url, path, sha1?}) below the libraries folder, when its url and path are texts.
Status add_library_download(detail::DownloadList& list, const nlohmann::json* download,
                            const std::filesystem::path& libraries) {
  if (download == nullptr) return {};
  const std::string* url = text_member(*download, "url");
  const std::string* path = text_member(*download, "path");
  if (url == nullptr || path == nullptr) return {};
  PELLUX_TRY(auto relative, checked_relative(*path));
  detail::add_download(list, {*url, libraries / relative, sha1_of(*download), size_of(*download)});
  return {};
}

}  // namespace

namespace detail {

Status add_libraries(DownloadList& list, const nlohmann::json& version, const std::filesystem::path& libraries) {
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

Status for_asset_objects(const nlohmann::json& index, const std::filesystem::path& assets, std::size_t batch_size,
                         const std::function<void(std::vector<net::Download>)>& batch) {
  const nlohmann::json* objects = member(index, "objects");
  if (objects == nullptr || !objects->is_object()) return {};
  for (const auto& [name, object] : objects->items()) {
    const std::string* hash = text_member(object, "hash");
    if (hash != nullptr && !is_sha1_hex(*hash)) return refused_path(*hash);
  }
  // Texts joined once per object: thousands of them go through here while the engine waits.
  const std::string url_base = net::service_url(net::Service::MojangAssets, "/");
  const std::string object_root = (assets / "objects").string() + "/";
  std::vector<net::Download> next;
  next.reserve(std::min(batch_size, objects->size()));
  // Objects are stored by hash: names sharing one cost one download and one check.
  std::unordered_set<std::string_view> listed;
  for (const auto& [name, object] : objects->items()) {  // ascending byte order of the names
    const std::string* hash = text_member(object, "hash");
    if (hash == nullptr || !listed.insert(*hash).second) continue;
    const std::string tail = hash->substr(0, 2) + "/" + *hash;
    next.push_back({url_base + tail, std::filesystem::path(object_root + tail), *hash, size_of(object)});
    if (next.size() == batch_size) {
      batch(std::move(next));
      next.clear();
      next.reserve(batch_size);
    }
  }
  if (!next.empty()) batch(std::move(next));
  return {};
}

}  // namespace detail

namespace {

// Objects handed to the engine at a time, so the first ones start while the rest are listed.
constexpr std::size_t kObjectBatch = 64;

// The asset index a version names: where it is and the name of its file.
struct AssetIndexRef {
  std::string url;
  std::string id;
};

// None when the version names no index url; the id ("legacy" when none) is checked as a name.
Result<std::optional<AssetIndexRef>> asset_index_of(const nlohmann::json& version) {
  const nlohmann::json* asset_index = member(version, "assetIndex");
  const std::string* url = asset_index ? text_member(*asset_index, "url") : nullptr;
  if (url == nullptr) return std::optional<AssetIndexRef>();
  const std::string* given_id = text_member(*asset_index, "id");
  AssetIndexRef ref{*url, given_id ? *given_id : "legacy"};
  PELLUX_CHECK(check_plain_name(ref.id));
  return std::optional<AssetIndexRef>(std::move(ref));
}

// Fetches the asset index and feeds its objects to the running engine, by name, once every hash
// is known to make a path. Gives the index and the names of the folders its objects go to (the
// first two digits of their hashes: cheaper to gather than thousands of parent paths).
Result<nlohmann::json> feed_assets(net::DownloadFeed& feed, const AssetIndexRef& ref, const std::filesystem::path& assets,
                                   std::atomic<std::size_t>& total, std::set<std::string>& folders,
                                   const std::stop_token& stop) {
  PELLUX_TRY(auto index, net::http_get_json(ref.url, stop));
  // Each batch goes as soon as it is made, so the first checks start while the rest are made.
  PELLUX_CHECK(detail::for_asset_objects(index, assets, kObjectBatch, [&](std::vector<net::Download> batch) {
    for (const net::Download& d : batch) folders.insert(d.sha1->substr(0, 2));
    total += batch.size();
    feed.add(std::move(batch));
  }));
  return index;
}

// Writes the index to indexes/{id}.json and sweeps what a killed install left beside it and its
// objects.
Status write_asset_index(const AssetIndexRef& ref, const std::filesystem::path& assets, const nlohmann::json& index,
                         const std::set<std::string>& folders) {
  const std::filesystem::path indexes = assets / "indexes";
  PELLUX_CHECK(create_folder(indexes));
  std::vector<std::filesystem::path> object_folders;
  for (const std::string& name : folders) object_folders.push_back(assets / "objects" / name);
  sweep_install_temporaries({}, object_folders);
  PELLUX_CHECK(write_json_file(indexes / (ref.id + ".json"), index));
  sweep_install_temporaries({}, {indexes});
  return {};
}

}  // namespace

Result<nlohmann::json> install_vanilla_files(const jobs::Job& job, std::string_view version_name,
                                             const VanillaInstallOptions& options) {
  job.progress({"manifest", 0, 1, std::string(kManifestStageMessage)});
  PELLUX_TRY(auto versions, fetch_version_manifest(job.stop()));
  auto entry = find_game_version(versions, version_name);
  if (!entry) return fail(ErrorKind::NotFound, "Version Minecraft inconnue: " + std::string(version_name));
  PELLUX_TRY(auto version, net::http_get_json(entry->url, job.stop()));

  PELLUX_TRY(auto game, game_dir());
  const std::string* id = text_member(version, "id");
  if (id == nullptr) return fail(ErrorKind::Invalid, "Manifest Minecraft sans id");
  PELLUX_CHECK(check_plain_name(*id));
  const std::filesystem::path version_dir = game / "versions" / *id;
  PELLUX_CHECK(create_folder(version_dir));

  detail::DownloadList listed;
  const nlohmann::json* downloads = member(version, "downloads");
  if (const nlohmann::json* client = downloads ? member(*downloads, "client") : nullptr) {
    if (const std::string* url = text_member(*client, "url")) {
      detail::add_download(listed, {*url, version_dir / (*id + ".jar"), sha1_of(*client), size_of(*client)});
    }
  }
  PELLUX_CHECK(detail::add_libraries(listed, version, game / "libraries"));
  std::vector<net::Download> list = std::move(listed.entries);
  PELLUX_TRY(auto asset_index, asset_index_of(version));
  sweep_install_temporaries(list, {version_dir});

  // The jar and the libraries start at once; meanwhile the asset index is fetched and its objects
  // fed to the engine. The index and the version file (whatever became of the index) are written
  // while the engine works on the last objects.
  std::atomic<std::size_t> total = list.size();
  net::DownloadFeed feed(std::move(list));
  Status written;
  std::jthread assets([&] {
    std::set<std::string> folders;
    Result<nlohmann::json> index =
        asset_index ? feed_assets(feed, *asset_index, game / "assets", total, folders, job.stop()) : nlohmann::json();
    if (index) feed.close();
    else feed.fail(index.error_value());
    if (index && asset_index) written = write_asset_index(*asset_index, game / "assets", *index, folders);
    Status version_written = write_json_file(version_dir / (*id + ".json"), version);
    if (written && !version_written) written = std::move(version_written);
  });
  net::TransferOptions transfer;
  transfer.max_in_flight = options.max_in_flight;
  // Called once the list is closed: `total` is final.
  transfer.on_entry_done = [&](std::size_t position) {
    const std::size_t all = std::max<std::size_t>(1, total.load());
    std::string message = "Téléchargement des fichiers… " + std::to_string(position) + "/" + std::to_string(all);
    job.progress({"download", position, all, std::move(message)});
  };
  transfer.stop = job.stop();
  Status downloaded = net::run_downloads(feed, transfer);
  assets.join();
  PELLUX_CHECK(downloaded);
  PELLUX_CHECK(written);
  return version;
}

}  // namespace pellux::minecraft
