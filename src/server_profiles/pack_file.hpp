#pragma once
// One pack manifest entry brought in step inside a managed instance's game folder: left alone
// when it already matches, else streamed to a `.pellux-download` sibling while hashed, checked,
// and renamed over the target.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "jobs/job.hpp"
#include "records/server_profile.hpp"
#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kDownloadSuffix = ".pellux-download";

// The sync's progress counter. Each increment and its event happen under the mutex, so the page
// sees `current` rise one by one.
struct PackProgress {
  std::uint64_t total = 1;
  std::uint64_t current = 0;
  std::mutex mutex;
};

// Sends one "server-pack" event with the counter's next value.
void report_pack_step(const jobs::Job& job, PackProgress& progress, const std::string& message);

// SHA-1 of a file's content as 40 lower-case hex digits, or the system's text.
Result<std::string> server_file_sha1_hex(const std::filesystem::path& path);

// The temporary sibling of a target: "a.jar" -> "a.jar.pellux-download", "readme" ->
// "readme.tmp.pellux-download" (a name whose only dot leads has no extension).
std::filesystem::path pack_download_path(const std::filesystem::path& target);

// The guarded target of an entry path under the game folder: refuses absolute and climbing
// paths, paths that name nothing ("", ".") and folders on the way that lead outside.
Result<std::filesystem::path> pack_target(const std::filesystem::path& game_dir, std::string_view path);

// Called with the metadata of the verified download just before it is renamed over `target`;
// its failure leaves the target as it was and is the entry's. False: the download is not renamed
// in (the entry still counts as brought in step).
using BeforeReplace = std::function<Result<bool>(const std::filesystem::path& target, const struct stat& file)>;

// Brings one entry in step; one event when it succeeds, none when it fails. `download_path`
// overrides the temporary file (empty: pack_download_path of the target).
Status sync_server_pack_file(const std::filesystem::path& game_dir, const records::ServerPackFile& entry,
                             const jobs::Job& job, PackProgress& progress,
                             const std::filesystem::path& download_path = {},
                             const BeforeReplace& before_replace = {});

}  // namespace pellux::server_profiles
