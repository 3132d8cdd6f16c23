#include "modrinth/pack_checks.hpp"

#include <array>
#include <utility>

#include "net/url.hpp"
#include "util/unicode.hpp"

namespace pellux::modrinth {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool has_drive(std::string_view t) {
  return t.size() >= 2 && t[1] == ':' && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
}

// Windows absolute forms, refused on every system since packs are written for Windows too.
bool is_absolute_form(std::string_view t) {
  if (has_drive(t)) return t.size() >= 3 && is_sep(t[2]);
  if (t.size() < 2 || !is_sep(t[0]) || !is_sep(t[1])) return false;
  std::string_view rest = t.substr(2);
  if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && is_sep(rest[1])) return true;  // verbatim, device
  std::size_t server_end = 0;
  while (server_end < rest.size() && !is_sep(rest[server_end])) ++server_end;
  if (server_end == 0 || server_end >= rest.size()) return false;
  return server_end + 1 < rest.size() && !is_sep(rest[server_end + 1]);  // \\server\share
}

}  // namespace

Result<std::filesystem::path> check_pack_relative_path(std::string_view text) {
  if (is_absolute_form(text)) return fail(ErrorKind::Invalid, "Chemin absolu refusé: " + std::string(text));
  auto dangerous = [&] { return fail(ErrorKind::Invalid, "Chemin dangereux refusé: " + std::string(text)); };
  if ((!text.empty() && is_sep(text[0])) || has_drive(text)) return dangerous();
  std::string rebuilt;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    // A NUL would end the name at the system call.
    if (part == ".." || part.find('\0') != std::string_view::npos) return dangerous();
    if (!rebuilt.empty()) rebuilt += '/';
    rebuilt += part;
  }
  // A path naming the game folder itself is never a file's place.
  if (rebuilt.empty()) return dangerous();
  return std::filesystem::path(rebuilt);
}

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
  for (const auto& [key, loader] : kKeys) {
    auto it = dependencies.find(std::string(key));
    if (it != dependencies.end()) return {loader, it->second};
  }
  return {};
}

bool is_https_url(std::string_view text) {
  auto url = net::parse_url(text);
  return url.ok() && url->scheme == "https" && !url->host.empty();
}

}  // namespace pellux::modrinth
