// The server pack manifest and its paths. Properties: what reads writes back the same; every entry
// path the guard accepts lands inside the game folder (and its download sibling beside it); the
// comparison key of a path is valid UTF-8 when the path is, and takes no leading "/" or "\".
//
// Speed: the guard asks the file system about every folder on an entry's way (links that lead
// outside), and the comparison key goes through ICU's full lower case; about 600 executions per
// second were measured with the machine fully loaded.
#include "fuzz_support.hpp"
#include "round_trip.hpp"
#include "server_profiles/pack_file.hpp"
#include "server_profiles/pack_paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::filesystem::path game = "/fuzz-instances/game";
  const std::string_view text = fuzz::text_of(data, size);
  auto check_path = [&](std::string_view path) {
    if (auto target = server_profiles::pack_target(game, path)) {
      require(fuzz::strictly_inside(game, *target), "pack entry inside the game folder");
      require(fuzz::strictly_inside(game, server_profiles::pack_download_path(*target)), "download sibling inside");
    }
    const std::string key = server_profiles::normalize_pack_path(path);
    if (util::is_valid_utf8(path)) fuzz::require_utf8(key, "comparison key is valid UTF-8");
    require(!key.starts_with('/') && key.find('\\') == std::string::npos, "comparison key without leading / or \\");
  };
  check_path(text);
  auto manifest = fuzz::read_checked<records::ServerPackManifest>(text, "manifest round trip");
  if (!manifest) return 0;
  for (const auto& file : manifest->files) check_path(file.path);
  if (manifest->remove) {
    for (const auto& path : *manifest->remove) check_path(path);
  }
  return 0;
}
