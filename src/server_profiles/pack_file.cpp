#include "server_profiles/pack_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "net/http.hpp"
#include "util/fs/paths.hpp"
#include "util/handles.hpp"
#include "util/hash.hpp"
#include "util/io_error.hpp"

namespace pellux::server_profiles {
namespace fs = std::filesystem;
namespace {

bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the regular file at `target` already is what the entry describes.
Result<bool> up_to_date(const fs::path& target, const records::ServerPackFile& entry) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return false;
  if (entry.size) {
    std::uintmax_t length = fs::file_size(target, ec);
    if (ec) return util::io_error(ec);
    if (length != *entry.size) return false;
  }
  if (!entry.sha1) return true;
  PELLUX_TRY(std::string digest, server_file_sha1_hex(target));
  return same_digest(digest, *entry.sha1);
}

// Streams the entry's body to `temp`, hashed and counted on the way.
Status download_to(const records::ServerPackFile& entry, const fs::path& temp, std::string& sha1,
                   std::uint64_t& received) {
  util::Hasher hasher(util::DigestKind::Sha1);
  util::UniqueFd file;
  std::optional<Error> failure;
  bool head_seen = false;
  net::StreamSink sink;
  sink.on_head = [&](const net::Response& head) {
    head_seen = true;
    if (!head.success()) {
      failure = fail("Téléchargement HTTP " + net::status_text(head.status) + " — " + entry.url);
      return false;
    }
    file = util::UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) {
      failure = util::io_error(errno);
      return false;
    }
    return true;
  };
  sink.on_body = [&](std::string_view piece) {
    hasher.update(piece);
    received += piece.size();
    while (!piece.empty()) {
      ssize_t written = ::write(file.get(), piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure = util::io_error(written == 0 ? EIO : errno);
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  };
  net::Request request;
  request.url = entry.url;
  auto response = net::send_streamed(request, sink);
  if (failure) return *failure;
  if (!response) {
    if (!head_seen) return fail("Téléchargement impossible " + entry.url + ": " + response.error());
    return std::move(response).take_error();
  }
  if (::close(file.release()) != 0) return util::io_error(errno);
  sha1 = hasher.hex_final();
  return {};
}

}  // namespace

void report_pack_step(const minecraft::EventSink& sink, PackProgress& progress, const std::string& message) {
  std::lock_guard lock(progress.mutex);
  ++progress.current;
  minecraft::emit_progress(sink, {"server-pack", progress.current, progress.total, message}, true);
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
                             const minecraft::EventSink& sink, PackProgress& progress,
                             const fs::path& download_path) {
  PELLUX_TRY(fs::path target, pack_target(game_dir, entry.path));
  PELLUX_TRY(bool current, up_to_date(target, entry));
  if (current) {
    report_pack_step(sink, progress, "Vérifié " + entry.path);
    return {};
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return util::io_error(ec);

  fs::path temp = download_path.empty() ? pack_download_path(target) : download_path;
  std::string sha1;
  std::uint64_t received = 0;
  PELLUX_CHECK(download_to(entry, temp, sha1, received));
  if (entry.size && received != *entry.size) {
    fs::remove(temp, ec);
    return fail("Taille invalide: " + target.string());
  }
  if (entry.sha1 && !same_digest(sha1, *entry.sha1)) {
    fs::remove(temp, ec);
    return fail("SHA-1 invalide: " + target.string());
  }
  // rename(2) replaces the old file in one step, so the target is never missing.
  if (::rename(temp.c_str(), target.c_str()) != 0) return util::io_error(errno);
  report_pack_step(sink, progress, "Mise à jour " + entry.path);
  return {};
}

}  // namespace pellux::server_profiles
