/*
 * Implements the checks declared beside it. Path checking leaves the reading to
 * util::read_relative_path and only maps its verdicts to refusal texts. The digest check holds one
 * util::Hasher chosen at construction and compares its hex text at finish; the whole-bytes check
 * is that same object fed once. The loader is picked by a fixed key order over the dependency map,
 * and the https test rests on net::parse_url.
 */
#include "modrinth/pack_checks.hpp"

#include <array>
#include <utility>

#include "net/url.hpp"
#include "util/fs/paths.hpp"
#include "util/unicode.hpp"

namespace pellux::modrinth {
Result<std::filesystem::path> check_pack_relative_path(std::string_view text) {
  util::RelativePathReading reading = util::read_relative_path(text);
  using Verdict = util::RelativePathReading::Verdict;
  if (reading.verdict == Verdict::Absolute) return fail(ErrorKind::Invalid, "Chemin absolu refusé: " + std::string(text));
  // A path naming the game folder itself is never a file's place.
  if (reading.verdict == Verdict::Dangerous || reading.path.empty()) {
    return fail(ErrorKind::Invalid, "Chemin dangereux refusé: " + std::string(text));
  }
  return std::move(reading.path);
}

// SHA-512 wins when both digests are given, so the SHA-1 is then never computed or compared; with
// neither, hasher_ stays empty and finish passes.
FileDigestCheck::FileDigestCheck(const records::MrHashes& expected) {
  if (expected.sha512) {
    expected_ = expected.sha512;
    sha512_ = true;
    hasher_.emplace(util::DigestKind::Sha512);
  } else if (expected.sha1) {
    expected_ = expected.sha1;
    hasher_.emplace(util::DigestKind::Sha1);
  }
}

void FileDigestCheck::update(std::string_view piece) {
  if (hasher_) hasher_->update(piece);
}

Status FileDigestCheck::finish() {
  if (!hasher_) return {};
  std::string actual = hasher_->hex_final();
  // Only the expected text is ASCII-lowered. The length test first rejects a truncated or padded
  // digest before any lowering.
  if (expected_->size() != actual.size() || util::ascii_lower(*expected_) != actual) {
    return fail(ErrorKind::Invalid, std::string(sha512_ ? kSha512MismatchText : kSha1MismatchText));
  }
  return {};
}

Status verify_modrinth_file_hashes(std::string_view bytes, const records::MrHashes& hashes) {
  FileDigestCheck check(hashes);
  check.update(bytes);
  return check.finish();
}

PackLoader mrpack_loader_from_dependency(const std::map<std::string, std::string>& dependencies) {
  static constexpr std::array<std::pair<std::string_view, records::LoaderType>, 4> kKeys{{
      {"fabric-loader", records::LoaderType::Fabric},
      {"forge", records::LoaderType::Forge},
      {"neoforge", records::LoaderType::NeoForge},
      {"quilt-loader", records::LoaderType::Quilt},
  }};
  // The order of kKeys settles a map naming several loaders: one holding both "forge" and
  // "neoforge" yields Forge, since "forge" is tried first.
  for (const auto& [key, loader] : kKeys) {
    auto it = dependencies.find(std::string(key));
    if (it != dependencies.end()) return {loader, it->second};
  }
  // No known key gives the default PackLoader: Vanilla, with no version.
  return {};
}

bool is_https_url(std::string_view text) {
  auto url = net::parse_url(text);
  // A URL that parses but has an empty host is still refused.
  return url.ok() && url->scheme == "https" && !url->host.empty();
}

}  // namespace pellux::modrinth
