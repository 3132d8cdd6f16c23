#pragma once
// Checks on what a modpack or a version listing hands us before anything reaches the disk: the
// relative paths of pack files and override entries, the digests of downloaded files, the loader
// that a pack's dependencies name, and the https test of every download address.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/loader_type.hpp"
#include "records/modrinth.hpp"
#include "util/hash.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

inline constexpr std::string_view kSha512MismatchText = "SHA512 invalide sur un fichier Modrinth";
inline constexpr std::string_view kSha1MismatchText = "SHA1 invalide sur un fichier Modrinth";

// A plain relative path under the game folder, rebuilt from its components with "/" ("\" also
// separates, "." components are dropped). Refuses (kind Invalid) with "Chemin absolu refusé: {}"
// a drive with a root, a network share, "\\?\" or "\\.\", and with "Chemin dangereux refusé: {}"
// a leading separator, a drive without a root, "..", a NUL, or a path naming the folder itself
// ("", ".", "./"); {} is the text as given.
Result<std::filesystem::path> check_pack_relative_path(std::string_view text);

// Digests of a downloaded file, fed piece by piece as it streams: SHA-512 when expected, else
// SHA-1 when expected, else nothing (a caller that needs a digest refuses that case itself).
class FileDigestCheck {
 public:
  explicit FileDigestCheck(const records::MrHashes& expected);
  void update(std::string_view piece);
  // Compares (ASCII case ignored, lengths equal) once every piece went in.
  Status finish();

 private:
  std::optional<std::string> expected_;
  bool sha512_ = false;
  std::optional<util::Hasher> hasher_;
};

// The same check over bytes held whole.
Status verify_modrinth_file_hashes(std::string_view bytes, const records::MrHashes& hashes);

struct PackLoader {
  records::LoaderType loader = records::LoaderType::Vanilla;
  std::optional<std::string> version;
};
// "fabric-loader", "forge", "neoforge", "quilt-loader", first present wins; else vanilla.
PackLoader mrpack_loader_from_dependency(const std::map<std::string, std::string>& dependencies);

// An absolute URL (browser rules, so "HTTPS://h/x" counts) with the scheme https and a host.
bool is_https_url(std::string_view text);

}  // namespace pellux::modrinth
