#pragma once
// Installing a plain game version into the shared game folder: its version file, client jar,
// libraries with this host's natives, asset index and asset objects.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "minecraft/events.hpp"
#include "minecraft/install_files.hpp"
#include "net/transfer.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Progress texts of the install.
inline constexpr std::string_view kManifestStageMessage = "Récupération du manifest Mojang…";

struct VanillaInstallOptions {
  std::size_t max_in_flight = 32;  // transfers at once (benchmarks compare with 1)
};

// Fetches the manifest, finds the release `version_name`, fetches its version file and writes it
// (keys sorted, two-space indent) to versions/{id}/{id}.json while it downloads the client jar, the
// libraries that apply here with their natives, the asset index and every asset object, checking
// SHA-1 digests; files already in place with their digest cost no request. The jar and the
// libraries start while the asset index is fetched, and its objects as soon as it is read. Sends
// "manifest" once, then one "download" event per entry in list order. Every path taken from the
// version file is checked before anything is transferred, every hash of the asset index before any
// object is; a refused one stops the transfers under way. The job's stop ends it between requests
// and during the transfers. Returns the version file as received.
// Failures: "Version Minecraft inconnue: {}", "Manifest Minecraft sans id", the path guard's texts,
// the request, download and file texts unchanged; files written before a failure stay.
Result<nlohmann::json> install_vanilla_files(const jobs::Job& job, std::string_view version_name,
                                             const VanillaInstallOptions& options = {});

namespace detail {
// The downloads of the libraries that apply here (artifact, then this host's natives) below
// `libraries`, one per destination (add_download); a refused path stops the list.
Status add_libraries(DownloadList& list, const nlohmann::json& version, const std::filesystem::path& libraries);
// The objects of an asset index below {assets}/objects/{2 hex}/{sha1}, one per distinct hash (its
// first name's), handed to `batch` in the index's order, `batch_size` at a time; a hash that is not 40 lower-case hex digits is refused
// before any batch.
Status for_asset_objects(const nlohmann::json& index, const std::filesystem::path& assets, std::size_t batch_size,
                         const std::function<void(std::vector<net::Download>)>& batch);
}  // namespace detail

}  // namespace pellux::minecraft
