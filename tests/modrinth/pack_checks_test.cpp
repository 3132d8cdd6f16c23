// The checks on paths, digests, loaders and addresses that come from packs and version lists.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "modrinth/pack_checks.hpp"
#include "modrinth_fixture.hpp"

namespace pellux::modrinth {
namespace {

using testing::sha1_of;
using testing::sha512_of;

// Upper-cases byte by byte. The cast to unsigned char keeps std::toupper defined for bytes above
// 127. It lets the digest cases check that hex case does not matter.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The cases show the rebuilt path: a leading "./" is dropped, backslashes become separators,
// doubled slashes and "." segments collapse, and spaces are kept.
TEST(PackRelativePath, PlainPathsAreRebuiltWithSlashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"mods/x.jar", "mods/x.jar"},          {"./config/a.toml", "config/a.toml"},
      {"mods\\x.jar", "mods/x.jar"},         {"config//sub/./b.txt", "config/sub/b.txt"},
      {"resourcepacks/a b.zip", "resourcepacks/a b.zip"},
  };
  for (const auto& [input, expected] : cases) {
    auto path = check_pack_relative_path(input);
    ASSERT_TRUE(path.ok()) << input << ": " << path.error();
    EXPECT_EQ(path->generic_string(), expected) << input;
  }
}

// Drive-letter, UNC and device paths give the "absolu" text. Rooted paths without a drive, the
// drive-relative "C:x.jar", climbs above the root, paths naming the folder itself, and an embedded
// NUL give the "dangereux" text. Each text carries the input verbatim.
TEST(PackRelativePath, AbsoluteAndClimbingPathsAreRefusedWithTheirText) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\x.jar", "Chemin absolu refusé: C:\\x.jar"},
      {"c:/games/x.jar", "Chemin absolu refusé: c:/games/x.jar"},
      {"\\\\server\\share\\x.jar", "Chemin absolu refusé: \\\\server\\share\\x.jar"},
      {"\\\\?\\C:\\x.jar", "Chemin absolu refusé: \\\\?\\C:\\x.jar"},
      {"\\\\.\\pipe\\x", "Chemin absolu refusé: \\\\.\\pipe\\x"},
      {"\\mods\\x.jar", "Chemin dangereux refusé: \\mods\\x.jar"},
      {"/mods/x.jar", "Chemin dangereux refusé: /mods/x.jar"},
      {"C:x.jar", "Chemin dangereux refusé: C:x.jar"},
      {"config/../../x.jar", "Chemin dangereux refusé: config/../../x.jar"},
      {"..", "Chemin dangereux refusé: .."},
      // Paths naming the game folder itself.
      {"", "Chemin dangereux refusé: "},
      {".", "Chemin dangereux refusé: ."},
      {"./", "Chemin dangereux refusé: ./"},
      {std::string("mods/x\0.jar", 11), "Chemin dangereux refusé: " + std::string("mods/x\0.jar", 11)},
  };
  // The length-taking string constructor in the last case keeps the embedded NUL that a C string
  // would cut off. Every case must fail with ErrorKind::Invalid.
  for (const auto& [input, expected] : cases) {
    auto path = check_pack_relative_path(input);
    ASSERT_FALSE(path.ok()) << input;
    EXPECT_EQ(path.error(), expected);
    EXPECT_EQ(path.kind(), ErrorKind::Invalid);
  }
}

// When a SHA512 is present it alone decides: a wrong SHA1 beside a good SHA512 passes, and a good
// SHA1 beside a wrong SHA512 fails. An empty SHA512 text still counts as present and fails. SHA1
// is checked only without SHA512, so a 41-character value fails. With neither digest the file
// passes, and hex case is ignored.
TEST(ModrinthFileHashes, Sha512FirstThenSha1ThenNothing) {
  const std::string bytes = "contenu du mod";
  const std::string wrong512(128, 'a');
  const std::string wrong1(40, 'b');
  struct Case {
    std::optional<std::string> sha1, sha512;
    std::string error;  // empty: passes
  } cases[] = {
      {std::nullopt, sha512_of(bytes), ""},
      {std::nullopt, upper(sha512_of(bytes)), ""},
      {sha1_of(bytes), wrong512, "SHA512 invalide sur un fichier Modrinth"},
      {wrong1, sha512_of(bytes), ""},
      {sha1_of(bytes), std::nullopt, ""},
      {wrong1, std::nullopt, "SHA1 invalide sur un fichier Modrinth"},
      {std::nullopt, std::string(""), "SHA512 invalide sur un fichier Modrinth"},
      {sha1_of(bytes) + "0", std::nullopt, "SHA1 invalide sur un fichier Modrinth"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Status status = verify_modrinth_file_hashes(bytes, records::MrHashes{c.sha1, c.sha512});
    EXPECT_EQ(status.ok() ? "" : status.error(), c.error) << c.sha1.value_or("-") << " " << c.sha512.value_or("-");
  }
}

// 200000 bytes in pieces of 7000 give 28 full pieces and a last one of 4000, since substr clamps
// the count at the end. The streamed digest must equal the digest of the whole.
TEST(ModrinthFileHashes, PiecesGiveTheDigestOfTheWhole) {
  const std::string bytes(200'000, 'x');
  FileDigestCheck check(records::MrHashes{std::nullopt, sha512_of(bytes)});
  for (std::size_t at = 0; at < bytes.size(); at += 7'000) check.update(std::string_view(bytes).substr(at, 7'000));
  EXPECT_TRUE(check.finish().ok());
}

// With forge and fabric-loader both given, Fabric wins with its version, and neoforge wins over
// quilt-loader. Only the minecraft key gives Vanilla with no version.
TEST(PackLoader, FirstListedLoaderKeyWins) {
  auto both = mrpack_loader_from_dependency({{"forge", "47.2.0"}, {"fabric-loader", "0.15.0"}, {"minecraft", "1.20.1"}});
  EXPECT_EQ(both.loader, records::LoaderType::Fabric);
  EXPECT_EQ(both.version, "0.15.0");
  auto neo = mrpack_loader_from_dependency({{"neoforge", "21.1.1"}, {"quilt-loader", "0.26"}});
  EXPECT_EQ(neo.loader, records::LoaderType::NeoForge);
  auto quilt = mrpack_loader_from_dependency({{"quilt-loader", "0.26"}});
  EXPECT_EQ(quilt.loader, records::LoaderType::Quilt);
  auto vanilla = mrpack_loader_from_dependency({{"minecraft", "1.20.1"}});
  EXPECT_EQ(vanilla.loader, records::LoaderType::Vanilla);
  EXPECT_EQ(vanilla.version, std::nullopt);
}

TEST(HttpsUrl, OnlyHttpsWithAHost) {
  const std::pair<std::string, bool> cases[] = {
      {"https://cdn.modrinth.com/data/x.jar", true}, {"HTTPS://cdn.modrinth.com/x", true},
      {"http://cdn.modrinth.com/x.jar", false},      {"cdn.modrinth.com/x.jar", false},
      {"pas une adresse", false},                   {"https://", false},
      {"ftp://cdn.modrinth.com/x", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_https_url(url), expected) << url;
}

}  // namespace
}  // namespace pellux::modrinth
