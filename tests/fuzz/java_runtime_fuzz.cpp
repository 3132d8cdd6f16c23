// The Java runtime manifest's `files`: folders, files (executable or not) and links planned below
// the runtime folder. Properties: every planned folder, file and link lands inside the runtime
// folder, and every link, followed the way the disk would follow it once the plan is carried out
// (through the links made before it), leads to a place inside the runtime folder.
//
// Speed: the plan asks the file system (lstat) about every part of every entry's way, as it must
// to find links left on disk; about 600 executions per second were measured with the machine
// fully loaded.
#include <algorithm>
#include <map>
#include <optional>

#include "fuzz_support.hpp"
#include "minecraft/java_runtime.hpp"
#include "records/codec.hpp"

namespace {

namespace fs = std::filesystem;
using pellux::fuzz::require;

const fs::path kRoot = "/fuzz-runtimes/java-runtime";

// Follows `relative` (parts below the root) as the disk would once `links` exist (keyed by where
// each link lies on disk): a part that names a link is replaced by its target, read from the
// link's folder. Nothing when the walk climbs above the root; a loop (which the system stops,
// reaching nothing) gives the root.
std::optional<fs::path> follow(const std::map<fs::path, fs::path>& links, const fs::path& relative) {
  std::vector<fs::path> todo(relative.begin(), relative.end());
  std::reverse(todo.begin(), todo.end());
  fs::path at;  // below the root, no link on the way
  int hops = 0;
  while (!todo.empty()) {
    fs::path part = todo.back();
    todo.pop_back();
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at = at.parent_path();
      continue;
    }
    fs::path next = at / part;
    auto link = links.find(next);
    if (link == links.end()) {
      at = next;
      continue;
    }
    if (++hops > 64) return fs::path();
    std::vector<fs::path> target(link->second.begin(), link->second.end());
    for (auto it = target.rbegin(); it != target.rend(); ++it) todo.push_back(*it);
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto files = pellux::records::parse_tree(pellux::fuzz::text_of(data, size));
  if (!files || !files->is_object()) return 0;
  auto plan = pellux::minecraft::detail::plan_runtime(*files, kRoot);
  if (!plan) return 0;
  std::map<fs::path, fs::path> links;
  for (const auto& folder : plan->folders) require(pellux::fuzz::strictly_inside(kRoot, folder), "folder inside");
  for (const auto& file : plan->files) require(pellux::fuzz::strictly_inside(kRoot, file.destination), "file inside");
  for (const auto& file : plan->executables) require(pellux::fuzz::strictly_inside(kRoot, file), "executable inside");
  for (const auto& link : plan->links) {
    require(pellux::fuzz::strictly_inside(kRoot, link.path), "link inside");
    // The links are made in plan order, each in the folder the disk reaches at that moment.
    const fs::path relative = link.path.lexically_relative(kRoot);
    auto folder = follow(links, relative.parent_path());
    require(folder.has_value(), "link's folder reached inside");
    require(follow(links, *folder / link.target).has_value(), "link leads inside, followed as on disk");
    links.emplace(*folder / relative.filename(), link.target);
  }
  return 0;
}
