#pragma once
// The transfer engine: a list of checked downloads run through libcurl's multi interface, up to
// 32 at once over reused connections (HTTP/2 multiplexing where the server offers it).
//  - A file already in place with its expected SHA-1 costs no request (in place without an
//    expected SHA-1: kept as it is); these checks run in parallel across cores.
//  - A body streams through the shared download pipeline (download.hpp) to a hidden unique
//    sibling of its destination (".{name}.pellux-XXXXXX"), hashed on the way, and is renamed into
//    place only when the digest matches (or none is expected); otherwise the temporary file goes
//    and a file already there stays. A finished transfer's slot is refilled at once.
//  - Completion is reported in list order as the completed prefix grows.
//  - The error is that of the first failing entry in list order; after a failure no new transfer
//    starts (transfers in flight further down the list are abandoned, earlier ones finish).
//  - Two entries with one destination never run at once: the later one waits, then checks the file.
// Texts: "Téléchargement impossible: {client text}" when no status arrived, "Téléchargement HTTP
// {status text} — {url}" for a status outside 200..299, the client text alone when the body is lost
// after the status, "SHA1 invalide: {destination}", and the system's text for file failures.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace pellux::net {

struct Download {
  std::string url;  // used as given; redirects followed (http and https only)
  std::filesystem::path destination;  // its parent folders are created as needed
  std::optional<std::string> sha1;    // 40 lower-case hex digits, compared byte for byte
  // With a SHA-1: a file in place of another size is not hashed, and a body that announces or
  // passes another size is stopped at once ("SHA1 invalide: {destination}").
  std::optional<std::uint64_t> size;
};

struct TransferOptions {
  std::size_t max_in_flight = 32;
  // Called on the calling thread with position = index + 1, once per entry, in list order.
  std::function<void(std::size_t position)> on_entry_done;
};

// Runs the whole list; returns once nothing is in flight any more.
Status run_downloads(const std::vector<Download>& list, const TransferOptions& options = {});

// One checked download (a list of one).
Status download_file_checked(const std::string& url, const std::filesystem::path& destination,
                             const std::optional<std::string>& sha1);

}  // namespace pellux::net
