// The server pack manifest and its paths. Properties: what reads writes back the same; every entry
// path the guard accepts lands inside the game folder (and its download sibling beside it); the
// comparison key of a path is valid UTF-8 when the path is, and takes no leading "/" or "\"; the
// manifest read folded by place refuses what the whole reader refuses, with its text, and else
// holds no optional entry, each target's last required entry where its first required one stood,
// and each removed target's first entry.
//
// Speed: the guard asks the file system about every folder on an entry's way (links that lead
// outside), and the comparison key goes through ICU's full lower case; about 600 executions per
// second were measured with the machine fully loaded.
#include <map>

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
  auto folded = records::from_text<server_profiles::FoldedPackManifest>(text);
  require(folded.ok() == manifest.has_value(), "folded reader refuses what the whole reader refuses");
  if (!manifest) {
    require(folded.error() == records::from_text<records::ServerPackManifest>(text).error(), "same refusal text");
    return 0;
  }
  // The fold by hand, each entry's place being its target (a refused path: its own text), the
  // optional entries dropped first.
  auto place = [&](const std::string& path) {
    auto target = server_profiles::pack_target(game, path);
    return target ? "target " + target->string() : "refused " + path;
  };
  std::map<std::string, std::size_t> at;
  std::vector<records::ServerPackFile> files;
  for (const auto& file : manifest->files) {
    if (file.optional.value_or(false)) continue;
    auto [it, fresh] = at.try_emplace(place(file.path), files.size());
    if (fresh) files.push_back(file);
    else files[it->second] = file;
  }
  require(folded->files.entries.size() == files.size(), "one file entry per target");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& a = folded->files.entries[i];
    const auto& b = files[i];
    require(a.path == b.path && a.url == b.url && a.sha1 == b.sha1 && a.size == b.size && a.optional == b.optional,
            "a target's last required entry where its first stood");
  }
  std::map<std::string, bool> removed;
  std::vector<std::string> remove;
  for (const auto& path : manifest->remove.value_or(std::vector<std::string>{})) {
    if (removed.try_emplace(place(path), true).second) remove.push_back(path);
  }
  require(folded->remove.has_value() == manifest->remove.has_value(), "remove list present alike");
  if (folded->remove) require(folded->remove->entries == remove, "each removed target once, first entry first");
  for (const auto& file : manifest->files) check_path(file.path);
  if (manifest->remove) {
    for (const auto& path : *manifest->remove) check_path(path);
  }
  return 0;
}
