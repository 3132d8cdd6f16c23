// The Java runtime manifest's `files`: folders, files (executable or not) and links, planned below
// the runtime folder, then laid out in a real folder as an install does (the files' bytes left
// empty). Properties: every planned place lies strictly inside the runtime folder; whatever the
// lay-out did before it stopped, nothing appears beside the runtime folder, and every link in it,
// followed the way the system follows it (through the links on disk), stays inside it.
//
// Speed: every input that plans lays its folders, files and links out on disk and removes them
// afterwards; about 1,100 executions per second were measured with the machine fully loaded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "fuzz_support.hpp"
#include "minecraft/java_runtime.hpp"
#include "records/codec.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"

namespace {

namespace fs = std::filesystem;
namespace detail = pellux::minecraft::detail;
using pellux::fuzz::require;

const fs::path& scratch() { return pellux::fuzz::scratch_folder("runtime-fuzz"); }

// Whether `relative` (below `root`), resolved the way the system does (each part looked up on
// disk, a link's text read in place of it), never climbs above `root`. A part that is missing or
// not a folder ends the walk there (the system stops with an error); so does a loop.
bool stays_inside(const fs::path& root, const fs::path& relative) {
  std::vector<fs::path> todo(relative.begin(), relative.end());
  std::reverse(todo.begin(), todo.end());
  fs::path at;  // below the root, no link on the way
  int hops = 0;
  while (!todo.empty()) {
    const fs::path part = todo.back();
    todo.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat st;
    if (::lstat((root / next).c_str(), &st) != 0) return true;
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (++hops > 40) return true;
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink((root / next).c_str(), buffer.data(), buffer.size());
    if (n <= 0) return true;
    const fs::path target(std::string(buffer.data(), static_cast<std::size_t>(n)));
    if (target.is_absolute()) return false;
    for (auto it = std::prev(target.end());; --it) {
      todo.push_back(*it);
      if (it == target.begin()) break;
    }
  }
  return true;
}

// As an install does, without the network: places, empty files, modes, links; stops at the first failure.
void lay_out(int root_fd, const detail::RuntimePlan& plan) {
  if (!detail::prepare_runtime_places(root_fd, plan)) return;
  for (const auto& file : plan.files) {
    pellux::util::UniqueFd fd =
        pellux::util::open_fd(file.destination.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (!fd) return;
  }
  for (const auto& link : plan.links) {
    if (!detail::make_runtime_link(root_fd, link)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto files = pellux::records::parse_tree(pellux::fuzz::text_of(data, size));
  if (!files || !files->is_object()) return 0;
  const fs::path root = scratch() / "java-runtime";
  auto plan = detail::plan_runtime(*files, root);
  if (!plan) return 0;
  for (const auto& place : plan->places) require(pellux::fuzz::strictly_inside(root, root / place.relative), "place inside");
  for (const auto& link : plan->links) require(pellux::fuzz::strictly_inside(root, root / link.relative), "link inside");
  for (const auto& file : plan->files) require(pellux::fuzz::strictly_inside(root, file.destination), "file inside");
  for (const auto& file : plan->executables) require(pellux::fuzz::strictly_inside(root, file), "executable inside");

  fs::create_directory(root);
  {
    pellux::util::UniqueFd root_fd = pellux::util::open_fd(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    require(static_cast<bool>(root_fd), "runtime folder opens");
    lay_out(root_fd.get(), *plan);
  }
  for (const auto& entry : fs::directory_iterator(scratch())) require(entry.path() == root, "nothing beside the runtime folder");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_symlink()) continue;
    require(stays_inside(root, entry.path().lexically_relative(root)), "every link leads inside, followed as on disk");
  }
  require(static_cast<bool>(pellux::util::remove_tree(root)), "runtime folder removed");
  return 0;
}
