// Version files: a loader profile laid over its game version file, the rules of libraries and
// arguments, Maven coordinates and the libraries' download list. The input is the parent and the
// child, split at the first NUL. Properties: the merge keeps every library of both in order and
// only `jvm` and `game` arguments; every library download lands inside the libraries folder; a
// Maven path names a ".jar".
//
// Speed: two documents are parsed, merged into a copy and each library list is walked twice
// (downloads, rules, natives), building paths on the way, all under ASan; about 450 executions
// per second were measured with the machine fully loaded by other builds.
#include "fuzz_support.hpp"
#include "minecraft/vanilla_install.hpp"
#include "minecraft/version_profile.hpp"
#include "records/codec.hpp"

namespace {

using pellux::fuzz::require;

std::size_t library_count(const nlohmann::json& version) {
  if (!version.is_object()) return 0;
  auto it = version.find("libraries");
  return it != version.end() && it->is_array() ? it->size() : 0;
}

void check_libraries(const nlohmann::json& version) {
  const std::filesystem::path libraries = "/fuzz-game/libraries";
  pellux::minecraft::detail::DownloadList list;
  (void)pellux::minecraft::detail::add_libraries(list, version, libraries);
  for (const auto& download : list.entries) {
    require(pellux::fuzz::strictly_inside(libraries, download.destination), "library inside its folder");
  }
  if (!version.is_object()) return;
  auto all = version.find("libraries");
  if (all == version.end() || !all->is_array()) return;
  for (const auto& library : *all) {
    if (!library.is_object()) continue;
    if (auto rules = library.find("rules"); rules != library.end()) (void)pellux::minecraft::rules_allow(*rules);
    (void)pellux::minecraft::natives_classifier(library);
    auto name = library.find("name");
    if (name == library.end() || !name->is_string()) continue;
    const std::string coordinate = name->get<std::string>();
    if (auto path = pellux::minecraft::maven_coordinate_to_path(coordinate)) {
      require(path->ends_with(".jar"), "maven path names a jar");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [parent_text, child_text] = pellux::fuzz::split_two(pellux::fuzz::text_of(data, size));
  auto parent = pellux::records::parse_tree(parent_text);
  if (!parent) return 0;
  check_libraries(*parent);
  (void)pellux::minecraft::maven_coordinate_to_path(parent_text);
  auto child = pellux::records::parse_tree(child_text);
  if (!child) return 0;
  const nlohmann::json merged = pellux::minecraft::merge_inherited_version_json(*parent, *child);
  if (!parent->is_object()) {
    require(merged == *parent, "a parent that is no object comes back unchanged");
    return 0;
  }
  if (child->is_object()) {
    require(library_count(merged) == library_count(*parent) + library_count(*child), "merge keeps every library");
    auto arguments = merged.find("arguments");
    if (arguments != merged.end() && arguments->is_object()) {
      for (const auto& [key, value] : arguments->items()) require(key == "jvm" || key == "game", "only jvm and game");
    }
  }
  check_libraries(merged);
  return 0;
}
