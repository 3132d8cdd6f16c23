// Loader version lists: Fabric's and Quilt's JSON replies, Forge's and NeoForge's Maven metadata.
// The first byte picks the reader, the text up to the first NUL is the game version (Maven) and
// the rest the document. Properties: a JSON list gives at most one entry per element; a Forge
// entry is a listed version with the "{game version}-" prefix taken off; a NeoForge entry is a
// listed version starting with the game version's prefix.
//
// Speed: each input is parsed as JSON or scanned for every <version>, and each entry is looked up
// in the whole list again; about 550 executions per second were measured with the machine fully
// loaded.
#include <algorithm>

#include "fuzz_support.hpp"
#include "minecraft/loader_versions.hpp"
#include "records/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux::minecraft;
  using pellux::fuzz::require;
  if (size == 0) return 0;
  const std::string_view text = pellux::fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto reply = pellux::records::parse_tree(text);
      if (!reply) return 0;
      const std::size_t elements = reply->is_array() ? reply->size() : 0;
      require(fabric_loader_versions(*reply).size() <= elements, "fabric: one entry per element at most");
      auto quilt = quilt_loader_versions(*reply);
      require(quilt.size() <= elements, "quilt: one entry per element at most");
      for (const auto& entry : quilt) require(entry.stable == true, "quilt entries are stable");
      return 0;
    }
    default: {
      auto [game_version, metadata] = pellux::fuzz::split_two(text);
      const std::vector<std::string> listed = extract_maven_versions(metadata);
      auto is_listed = [&](const std::string& v) { return std::find(listed.begin(), listed.end(), v) != listed.end(); };
      if (data[0] % 3 == 1) {
        const std::string prefix = std::string(game_version) + "-";
        for (const auto& entry : forge_loader_versions(metadata, game_version)) {
          require(is_listed(prefix + entry.version), "forge entry is a listed version without its prefix");
        }
      } else {
        const std::string prefix = neoforge_prefix(game_version);
        for (const auto& entry : neoforge_loader_versions(metadata, game_version)) {
          require(!prefix.empty() && entry.version.starts_with(prefix) && is_listed(entry.version),
                  "neoforge entry is a listed version of the game's prefix");
        }
      }
      return 0;
    }
  }
}
