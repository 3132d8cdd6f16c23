#pragma once
// The transfer engine: a list of checked downloads run through libcurl's multi interface, up to
// 32 at once over reused connections (HTTP/2 multiplexing where the server offers it) and easy
// handles kept from one transfer to the next.
//  - A file already in place with its expected SHA-1 costs no request; without a SHA-1, one of
//    the expected size (none known: any file) is kept as it is. Each entry is checked when its
//    turn comes, its file hashed on the engine's workers while other entries transfer. Only a
//    regular file is in place: a link is not followed and a pipe or a device is not read; the
//    download replaces that entry. A folder in place of a file with a known size or SHA-1 fails
//    with "{destination}: {system text}", as any file in place that cannot be read.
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
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace pellux::net {

struct Download {
  std::string url;  // used as given; redirects followed (http and https only)
  std::filesystem::path destination;  // its parent folders are created as needed
  std::optional<std::string> sha1;    // 40 lower-case hex digits, compared byte for byte
  // A body that announces or passes another size is stopped at once, and one that ends short is
  // refused ("SHA1 invalide: {destination}"); a file in place of another size is fetched again
  // (with a SHA-1, without being hashed).
  std::optional<std::uint64_t> size;
};

struct TransferOptions {
  std::size_t max_in_flight = 32;
  // Called on the calling thread with position = index + 1, once per entry, in list order.
  std::function<void(std::size_t position)> on_entry_done;
  // Once a stop is requested no transfer starts and those in flight are dropped with their
  // temporary files; the run then fails with "Téléchargement annulé" (kind Cancelled).
  std::stop_token stop;
};

// A list that grows while it runs: a producer (on any thread) adds entries as it finds them and
// then closes the list, or stops the run with its own error. Completion is reported once the list
// is closed (its length known), from the start of the list.
class DownloadFeed {
 public:
  DownloadFeed() = default;
  explicit DownloadFeed(std::vector<Download> first) : added_(std::move(first)) {}
  DownloadFeed(const DownloadFeed&) = delete;
  DownloadFeed& operator=(const DownloadFeed&) = delete;

  void add(std::vector<Download> more);
  // No entry will follow.
  void close();
  // Stops the run: no new transfer starts, those in flight are abandoned, nothing more is
  // reported and the run answers `error`.
  void fail(Error error);

  // Used by the engine: what was added since the last call, whether the list is closed, the
  // producer's error; `wake` is called after every change from then on (empty: never).
  struct Taken {
    std::vector<Download> added;
    bool closed = false;
    std::optional<Error> failure;
  };
  Taken take();
  void on_change(std::function<void()> wake);

 private:
  void changed();
  std::mutex mutex_;
  std::vector<Download> added_;
  bool closed_ = false;
  std::optional<Error> failure_;
  std::function<void()> wake_;
};

// Runs the whole list; returns once nothing is in flight any more.
Status run_downloads(const std::vector<Download>& list, const TransferOptions& options = {});
// Runs a list while it grows; returns once it is closed (or failed) and nothing is in flight.
Status run_downloads(DownloadFeed& feed, const TransferOptions& options = {});

// One checked download (a list of one).
Status download_file_checked(const std::string& url, const std::filesystem::path& destination,
                             const std::optional<std::string>& sha1, std::stop_token stop = {});

}  // namespace pellux::net
