/*
 * Path guards and small file helpers for the installers. Every path text from a downloaded
 * document goes through util::safe_relative_path, and refused_path builds the refusal so that the
 * plain-name and relative-path checks fail alike. Downloads are kept one per destination, JSON
 * documents are written atomically, and stale temporaries are swept from the folders that a
 * download list writes into.
 */
#include "minecraft/install_files.hpp"

#include <iterator>
#include <set>

#include "minecraft/json_members.hpp"
#include "net/transfer_temporaries.hpp"
#include "records/codec.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"

namespace pellux::minecraft::detail {

// When the guard refuses, its own text is kept; when it accepts but a caller's stricter rule
// fails, the generic dangerous-path text is used.
Error refused_path(std::string_view text) {
  auto guarded = util::safe_relative_path(text);
  if (!guarded) return fail(ErrorKind::Invalid, guarded.error());
  return fail(ErrorKind::Invalid, "Chemin dangereux interdit: " + std::string(text));
}

Status check_plain_name(std::string_view name) {
  auto guarded = util::safe_relative_path(name);
  // Three tests: the guard accepts, its result is byte-for-byte the input (any rewriting counts as
  // a refusal), and it has one component. For example, "1.20.1" passes and "a/b" fails.
  if (!guarded || guarded->native() != name || std::distance(guarded->begin(), guarded->end()) != 1) {
    return refused_path(name);
  }
  return {};
}

Result<std::filesystem::path> checked_relative(std::string_view text) {
  auto guarded = util::safe_relative_path(text);
  // A path the guard accepts but leaves empty is refused as well.
  if (!guarded || guarded->empty()) return refused_path(text);
  return std::move(guarded).value();
}

bool is_sha1_hex(std::string_view text) {
  // Only lower-case digits pass: an upper-case hash of the right length is refused.
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> sha1_of(const nlohmann::json& download) {
  const std::string* sha1 = text_member(download, "sha1");
  return sha1 ? std::optional<std::string>(*sha1) : std::nullopt;
}

std::optional<std::uint64_t> size_of(const nlohmann::json& download) {
  const nlohmann::json* size = member(download, "size");
  if (size == nullptr) return std::nullopt;
  // Accepts either integer representation as long as it is non-negative; a negative number, a
  // fraction, text or another type gives nullopt.
  if (size->is_number_unsigned()) return size->get<std::uint64_t>();
  if (size->is_number_integer() && size->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(size->get<std::int64_t>());
  }
  return std::nullopt;
}

bool add_download(DownloadList& list, net::Download entry) {
  // The destination's native text is the key, so two entries for one file collapse even when their
  // URLs or hashes differ.
  std::string destination = entry.destination.native();
  return list.add(std::move(destination), std::move(entry));
}

Status write_json_file(const std::filesystem::path& path, const nlohmann::json& document) {
  // Written through the atomic writer with the game file mode; to_pretty supplies the key order
  // and indent.
  auto written = util::write_file_atomic(path, records::to_pretty(document), util::FileMode::Game);
  if (!written) return fail(ErrorKind::Io, written.error());
  return {};
}

void sweep_install_temporaries(const std::vector<net::Download>& list,
                               const std::vector<std::filesystem::path>& more) {
  // A set, so each folder is swept once however many downloads share it, and duplicates from
  // `more` merge.
  std::set<std::filesystem::path> folders(more.begin(), more.end());
  for (const auto& download : list) folders.insert(download.destination.parent_path());
  // Only names that the transfer engine or the atomic writer recognise as their own temporaries
  // are passed to the sweep.
  const auto ours = [](std::string_view name) {
    return net::is_transfer_temporary(name) || util::is_atomic_temporary_name(name);
  };
  for (const auto& folder : folders) util::sweep_stale_temporaries(folder, ours);
}

Status create_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  // create_directories also succeeds when the folder already exists; the error_code overload
  // returns failures as values instead of throwing.
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ErrorKind::Io, util::io_error_text(ec));
  return {};
}

}  // namespace pellux::minecraft::detail
