#pragma once
// File helpers shared by the installers (game versions, loaders, Java runtimes): names and paths
// taken from downloaded documents are checked before they become files, and documents are written
// in their file form.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/transfer.hpp"
#include "util/last_by_key.hpp"
#include "util/result.hpp"

namespace pellux::minecraft::detail {

// The guard's refusal of a path text taken from a document ("Chemin absolu interdit: {}" or
// "Chemin dangereux interdit: {}", kind Invalid).
Error refused_path(std::string_view text);

// A name that becomes one folder or file name (a version id, an asset index id, a component).
Status check_plain_name(std::string_view name);

// A non-empty relative path of plain names (a library path, a runtime entry).
Result<std::filesystem::path> checked_relative(std::string_view text);

// 40 lower-case hexadecimal digits.
bool is_sha1_hex(std::string_view text);

// The `sha1` text of a download object, when it has one.
std::optional<std::string> sha1_of(const nlohmann::json& download);

// The `size` of a download object, when it is a whole non-negative number.
std::optional<std::uint64_t> size_of(const nlohmann::json& download);

// Downloads kept one per destination, so a document that repeats a file costs one request and
// one check: its last entry's, where its first stood.
using DownloadList = util::LastByKey<net::Download>;

// Whether the destination was new.
bool add_download(DownloadList& list, net::Download entry);

// Writes a document in its file form: keys in ascending byte order, two-space indent.
Status write_json_file(const std::filesystem::path& path, const nlohmann::json& document);

// Removes what a killed install left in the folders it writes: the transfer engine's and the
// atomic write's temporaries, once stale (util::sweep_stale_temporaries), from the folder of each
// destination of `list` and from `more`.
void sweep_install_temporaries(const std::vector<net::Download>& list,
                               const std::vector<std::filesystem::path>& more = {});

// Creates the folder with its missing parents; the system's text on failure.
Status create_folder(const std::filesystem::path& dir);

}  // namespace pellux::minecraft::detail
