#include "server_profiles/pack_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <stop_token>
#include <system_error>

#include "net/download.hpp"
#include "server_profiles/error_texts.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/handles.hpp"
#include "util/hash.hpp"
#include "util/io_error.hpp"

namespace pellux::server_profiles {
namespace fs = std::filesystem;
namespace {

// A failure of the file system at `target`, named.
Error target_failure(const fs::path& target, const Error& why) {
  return fail(why.kind, err_pack_file_write(target.string(), why.text));
}

bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the regular file at `target` already is what the entry describes. It is measured and
// hashed through one open that follows no link and waits on no pipe: anything else there is not
// the file, and the download's rename replaces it.
Result<bool> up_to_date(const fs::path& target, const records::ServerPackFile& entry) {
  struct stat st {};
  int err = 0;
  util::UniqueFd fd = util::open_regular_file(target, &st, &err, /*follow_links=*/false);
  if (!fd) {
    if (util::no_regular_file(err) || err == EISDIR) return false;
    return util::io_error(err);
  }
  if (entry.size && static_cast<std::uint64_t>(st.st_size) != *entry.size) return false;
  if (!entry.sha1) return true;
  PELLUX_TRY(std::string digest, util::fd_digest_hex(util::DigestKind::Sha1, fd.get()));
  return same_digest(digest, *entry.sha1);
}

// Streams the entry's body to `temp`, checked on the way, and renames it over `target`.
Status download_over(const records::ServerPackFile& entry, const fs::path& temp, const fs::path& target,
                     const std::stop_token& stop, const BeforeReplace& before_replace) {
  net::FileDownload download;
  download.request.url = entry.url;
  download.request.stop = stop;
  download.expected.kind = ErrorKind::Other;
  download.expected.size = entry.size;
  download.expected.sha1 = entry.sha1;
  download.expected.size_text = "Taille invalide: " + target.string();
  download.expected.sha1_text = "SHA-1 invalide: " + target.string();
  download.hooks.accept = [&](const net::Response& head) -> Status {
    if (head.success()) return {};
    return fail("Téléchargement HTTP " + net::status_text(head.status) + " — " + entry.url);
  };
  // A temporary that cannot be made or written (a full disk) is named, as the target is.
  download.hooks.open = [&]() -> Result<net::TempFile> {
    auto made = net::TempFile::create(temp);
    if (!made) return target_failure(temp, made.error_value());
    return made;
  };
  download.hooks.write_failure_prefix = err_pack_file_write(temp.string(), "");
  download.word_failure = [&](Error client, bool answered) {
    if (client.kind == ErrorKind::Cancelled) return client;
    return answered ? client : fail("Téléchargement impossible " + entry.url + ": " + client.text);
  };
  PELLUX_TRY(net::TempFile file, net::download_to_file(download));
  if (before_replace) {
    // Closed first: its metadata is then what the rename leaves at the target.
    if (Status closed = file.close(); !closed) return target_failure(file.path(), closed.error_value());
    struct stat st {};
    if (::lstat(file.path().c_str(), &st) != 0) return target_failure(file.path(), util::io_error(errno));
    PELLUX_TRY(bool renamed_in, before_replace(target, st));
    if (!renamed_in) return {};
  }
  // rename(2) replaces the old file in one step, so the target is never missing.
  Status moved = file.commit(target);
  // A download that could not be moved stays, complete and verified, for the next run.
  if (!moved) {
    file.keep();
    return target_failure(target, moved.error_value());
  }
  return {};
}

}  // namespace

void report_pack_step(const jobs::Job& job, PackProgress& progress, const std::string& message) {
  std::lock_guard lock(progress.mutex);
  ++progress.current;
  job.progress({"server-pack", progress.current, progress.total, message});
}

Result<std::string> server_file_sha1_hex(const fs::path& path) { return util::file_sha1_hex(path); }

fs::path pack_download_path(const fs::path& target) {
  std::string name = target.filename().string();
  std::size_t dot = name.rfind('.');
  bool has_extension = dot != std::string::npos && dot != 0;
  return target.parent_path() / (name + (has_extension ? "" : ".tmp") + std::string(kDownloadSuffix));
}

Result<fs::path> pack_target(const fs::path& game_dir, std::string_view path) {
  return util::join_inside(game_dir, path);
}

Status sync_server_pack_file(const fs::path& game_dir, const records::ServerPackFile& entry,
                             const jobs::Job& job, PackProgress& progress, const fs::path& download_path,
                             const BeforeReplace& before_replace) {
  PELLUX_TRY(fs::path target, pack_target(game_dir, entry.path));
  auto current = up_to_date(target, entry);
  if (!current) return target_failure(target, current.error_value());
  if (*current) {
    report_pack_step(job, progress, "Vérifié " + entry.path);
    return {};
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return target_failure(target.parent_path(), util::io_error(ec));

  PELLUX_CHECK(
      download_over(entry, download_path.empty() ? pack_download_path(target) : download_path, target, job.stop(),
                    before_replace));
  report_pack_step(job, progress, "Mise à jour " + entry.path);
  return {};
}

}  // namespace pellux::server_profiles
