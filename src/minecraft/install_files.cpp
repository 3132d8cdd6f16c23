#include "minecraft/install_files.hpp"

#include <iterator>

#include "minecraft/json_members.hpp"
#include "records/codec.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/paths.hpp"
#include "util/io_error.hpp"

namespace pellux::minecraft::detail {

Error refused_path(std::string_view text) {
  auto guarded = util::safe_relative_path(text);
  if (!guarded) return fail(ErrorKind::Invalid, guarded.error());
  return fail(ErrorKind::Invalid, "Chemin dangereux interdit: " + std::string(text));
}

Status check_plain_name(std::string_view name) {
  auto guarded = util::safe_relative_path(name);
  if (!guarded || guarded->native() != name || std::distance(guarded->begin(), guarded->end()) != 1) {
    return refused_path(name);
  }
  return {};
}

Result<std::filesystem::path> checked_relative(std::string_view text) {
  auto guarded = util::safe_relative_path(text);
  if (!guarded || guarded->empty()) return refused_path(text);
  return std::move(guarded).value();
}

bool is_sha1_hex(std::string_view text) {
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

Status write_json_file(const std::filesystem::path& path, const nlohmann::json& document) {
  auto written = util::write_file_atomic(path, records::to_pretty(document), util::FileMode::Game);
  if (!written) return fail(ErrorKind::Io, written.error());
  return {};
}

Status create_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ErrorKind::Io, util::io_error_text(ec));
  return {};
}

}  // namespace pellux::minecraft::detail
