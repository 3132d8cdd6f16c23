/*
 * Lists an instance's mod files from the `mods` folder of its game folder. Only regular files
 * count: a name ending in .jar is enabled and one ending in .jar.disabled is disabled, with the
 * ending judged without regard to case. Each file becomes a display name, file name, state and
 * size, and the list is sorted by lower-cased display name. A missing folder gives an empty list.
 */
#include "instance_content/mods.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "instance_content/content_listing.hpp"
#include "storage/instance_store.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::instance_game_dir;
namespace {

// Removes every repeated ending: "x.jar.jar" becomes "x".
void strip_all(std::string& text, std::string_view ending) {
  while (text.ends_with(ending)) text.resize(text.size() - ending.size());
}

}  // namespace

Result<std::vector<records::ModFileEntry>> list_instance_mods(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path folder = *game / "mods";
  std::error_code ec;
  // A failed status also leaves exists false, so any status error gives an empty list, not only a
  // missing folder.
  if (!std::filesystem::exists(std::filesystem::status(folder, ec))) return std::vector<records::ModFileEntry>{};
  auto listed = list_folder(folder);
  if (!listed) return std::move(listed).take_error();

  struct Keyed {
    std::string key;
    records::ModFileEntry mod;
  };
  std::vector<Keyed> mods;
  for (const ListedEntry& entry : *listed) {
    // Links, folders and other kinds are skipped even when their names end in .jar.
    if (entry.kind != EntryKind::File) continue;
    const std::string lower = util::to_lower_full(entry.name);
    std::string base = entry.name;
    bool enabled;
    if (lower.ends_with(".jar")) {
      enabled = true;
      strip_all(base, ".jar");
    } else if (lower.ends_with(".jar.disabled")) {
      enabled = false;
      // ".disabled" is stripped before ".jar": "a-b.jar.disabled" becomes "a-b", and then the
      // display name "a b".
      strip_all(base, ".disabled");
      strip_all(base, ".jar");
    } else {
      continue;
    }
    // The file is rechecked with lstat before its size is read. A file gone or replaced meanwhile
    // is skipped; any other error fails the whole list.
    PELLUX_TRY(auto status, still_regular_file(entry));
    if (!status) continue;
    const struct stat& info = *status;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Underscores and hyphens both become spaces: "fabric_api-0.9" is shown as "fabric api 0.9".
    std::replace(base.begin(), base.end(), '_', ' ');
    std::replace(base.begin(), base.end(), '-', ' ');
    records::ModFileEntry mod;
    mod.name = base;
    mod.fileName = entry.name;
    mod.enabled = enabled;
    mod.sizeBytes = size;
    mods.push_back({util::to_lower_full(mod.name), std::move(mod)});
  }
  // stable_sort keeps the listing order among equal keys; the comparison is bytewise on the
  // lower-cased text.
  std::stable_sort(mods.begin(), mods.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<records::ModFileEntry> out;
  out.reserve(mods.size());
  for (Keyed& k : mods) out.push_back(std::move(k.mod));
  return out;
}

}  // namespace pellux::instance_content
