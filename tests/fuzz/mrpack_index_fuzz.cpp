// The .mrpack index (modrinth.index.json). Properties: what reads writes back the same; every
// pack file path the checks accept is a plain relative path that lands inside the game folder;
// the loader comes from a dependency the index names.
//
// Speed: the whole input is tried as a path and as an index, an index that reads is written and
// read again, and every pack path is rebuilt part by part; about 400 executions per second were
// measured with the machine fully loaded.
#include "fuzz_support.hpp"
#include "modrinth/pack_checks.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  const std::string_view text = fuzz::text_of(data, size);
  // Single paths as an entry name of the archive would give them.
  if (auto path = modrinth::check_pack_relative_path(text)) {
    require(fuzz::strictly_inside("/fuzz-game", std::filesystem::path("/fuzz-game") / *path), "path inside");
  }
  auto index = fuzz::read_checked<records::MrPackIndex>(text, "index round trip");
  if (!index) return 0;
  const std::filesystem::path game = "/fuzz-game";
  for (const auto& file : index->files) {
    auto relative = modrinth::check_pack_relative_path(file.path);
    if (!relative) continue;
    require(relative->is_relative(), "pack path is relative");
    require(fuzz::strictly_inside(game, game / *relative), "pack file inside the game folder");
  }
  (void)records::mrpack_minecraft_version(index->dependencies);
  auto loader = modrinth::mrpack_loader_from_dependency(index->dependencies);
  if (loader.loader == records::LoaderType::Vanilla) {
    require(!loader.version.has_value(), "vanilla has no loader version");
  } else {
    require(loader.version.has_value(), "a loader comes with its version");
  }
  return 0;
}
