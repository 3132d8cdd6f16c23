#include "instance_content/resource_packs.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>

#include "instance_content/content_listing.hpp"
#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "instance_content/options_convert.hpp"
#include "storage/store_file.hpp"
#include "util/base64.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/text_helpers.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::get_instance;
using storage::instance_game_dir;
using storage::read_text_or_empty;
namespace detail = storage::detail;
namespace {

constexpr std::string_view kFilePrefix = "file/";

// Packs the game and the loaders add themselves: never a player's pack, whatever folders exist.
constexpr std::string_view kBuiltInPackIds[] = {"vanilla", "programmer_art", "high_contrast", "fabric",
                                                "mod_resources"};

bool is_built_in_pack(std::string_view entry) {
  return std::find(std::begin(kBuiltInPackIds), std::end(kBuiltInPackIds), entry) != std::end(kBuiltInPackIds);
}

// The place of a pack in the game's list, under its bare name or, in games that use it, its
// "file/" name.
std::optional<std::uint64_t> pack_order(const std::vector<std::string>& list, std::string_view name,
                                        bool file_prefix) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string_view entry = list[i];
    if (file_prefix) {
      if (entry.starts_with(kFilePrefix) && entry.substr(kFilePrefix.size()) == name) return i;
      if (entry == name && !is_built_in_pack(entry)) return i;  // "vanilla" is the game's, not the folder
    } else if (entry == name) {
      return i;
    }
  }
  return std::nullopt;
}

// Games from 1.13 on name a player's pack "file/<name>"; older ones (and ids that name no
// instance) compare bare names only.
bool uses_file_prefix(std::string_view id) {
  auto instance = get_instance(id);
  return instance && !parse_version_component(instance->minecraftVersion);
}

std::size_t component_count(const std::filesystem::path& p) {
  return static_cast<std::size_t>(std::distance(p.begin(), p.end()));
}

bool pack_exists(const std::filesystem::path& pack) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(pack, ec));
}

// ["a", "b"], each text escaped as a debug string.
std::string debug_list(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    std::string some = util::option_debug(list[i]);  // Some("...")
    out += some.substr(5, some.size() - 6);
  }
  out += "]";
  return out;
}

std::string json_text_list(const std::vector<std::string>& list) {
  std::string out;
  records::serialize_resource_pack_list(list, out);
  return out;
}

// Whether a pack the list shows is there under `name` (one plain name), links followed.
bool shown_pack_exists(const std::vector<ListedEntry>& shown, const std::filesystem::path& name) {
  auto found = entries_shown_as(shown, name);
  return std::any_of(found.begin(), found.end(), [](const auto& pack) { return pack_exists(pack); });
}

// The new list for a game that names packs "file/<name>": its own ids (built-in and mod packs)
// stay where they are; the player's packs take the place of the first pack entry, or the end.
// `shown` are the entries of `resourcepacks` the pack list shows.
std::vector<std::string> merge_with_game_ids(const std::vector<std::string>& current,
                                             const std::vector<std::string>& kept,
                                             const std::vector<ListedEntry>& shown) {
  auto is_player_pack = [&](const std::string& entry) {
    if (entry.starts_with(kFilePrefix)) return true;
    if (is_built_in_pack(entry)) return false;
    // Bare names of existing packs were written by older launchers into current games; a name
    // the pack list never shows is the game's.
    auto relative = util::safe_relative_path(entry);
    return relative && component_count(*relative) == 1 && shown_pack_exists(shown, *relative);
  };
  std::vector<std::string> out;
  bool placed = false;
  auto place = [&] {
    for (const std::string& name : kept) out.push_back(std::string(kFilePrefix) + name);
    placed = true;
  };
  for (const std::string& entry : current) {
    if (!is_player_pack(entry)) {
      out.push_back(entry);
    } else if (!placed) {
      place();
    }
  }
  if (!placed) place();
  return out;
}

// The file's bytes as they are (a missing file is empty): lines that are not valid UTF-8 are
// written back unchanged instead of with replacement characters.
Result<std::string> read_bytes_or_empty(const std::filesystem::path& path) {
  if (!detail::exists(path)) return std::string();
  return util::read_file_bytes(path, util::kOptionsFileCeiling);
}

// Every resource-pack line replaced (its key kept), or the line appended; the file's line ending kept.
std::string rewrite_pack_lines(std::string_view text, std::string_view json_list) {
  const std::string_view ending = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string out;
  bool replaced = false;
  for (std::string_view line : split_option_lines(text)) {
    const std::string_view view = bare_option_line(line);
    if (view.starts_with("resourcePacks:")) {
      out.append("resourcePacks:").append(json_list);
      replaced = true;
    } else if (view.starts_with("resource_packs:")) {
      out.append("resource_packs:").append(json_list);
      replaced = true;
    } else {
      out.append(line);
    }
    out.append(ending);
  }
  if (!replaced) out.append("resourcePacks:").append(json_list).append(ending);
  return out;
}

bool is_zip_name(const std::filesystem::path& name) {
  auto ext = name_extension(name);
  return ext && util::ascii_lower(*ext) == "zip";
}

// An entry the pack list shows: a folder (not a link to one), or anything named as a ZIP archive.
// The listing and the way back from a shown name judge by it alike.
bool pack_shown(const ListedEntry& entry) {
  return entry.kind == EntryKind::Folder || is_zip_name(entry.path.filename());
}

// The packs of a listing of `resourcepacks` (folders and ZIP archives), placed by the game's list.
std::vector<records::ResourcePackEntry> pack_entries(const std::vector<ListedEntry>& listed,
                                                     const std::vector<std::string>& order_list, bool file_prefix) {
  std::vector<records::ResourcePackEntry> entries;
  for (const ListedEntry& entry : listed) {
    if (!pack_shown(entry)) continue;
    const bool zip = is_zip_name(entry.path.filename());

    records::ResourcePackEntry pack;
    pack.name = entry.name;
    pack.order = pack_order(order_list, entry.name, file_prefix);
    pack.enabled = pack.order.has_value();
    std::optional<std::string> icon;
    if (zip) {
      icon = util::read_zip_member_limited(entry.path, "pack.png", kMaxPackIconBytes);
    } else {
      icon = util::read_file_limited(entry.path / "pack.png", kMaxPackIconBytes);
    }
    if (icon) pack.iconDataUrl = util::data_url("image/png", *icon);
    entries.push_back(std::move(pack));
  }
  std::stable_sort(entries.begin(), entries.end(), resource_pack_order_less);
  return entries;
}

}  // namespace

bool resource_pack_order_less(const records::ResourcePackEntry& a, const records::ResourcePackEntry& b) {
  if (a.order) return !b.order || *a.order < *b.order;
  if (b.order) return false;
  return util::to_lower_full(a.name) < util::to_lower_full(b.name);
}

Result<std::vector<records::ResourcePackEntry>> list_instance_resourcepacks(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  const std::filesystem::path packs = *game / "resourcepacks";
  PELLUX_CHECK(util::create_folders(packs, util::kGameFolderMode));
  auto options_text = read_text_or_empty(*game / "options.txt");
  const std::vector<std::string> order_list =
      options_text ? scan_options_lines(*options_text) : std::vector<std::string>{};
  auto listed = list_folder(packs);
  if (!listed) return std::move(listed).take_error();
  return pack_entries(*listed, order_list, uses_file_prefix(id));
}

Result<std::vector<records::ResourcePackEntry>> set_instance_resourcepacks(std::string_view id,
                                                                           const std::vector<std::string>& enabled) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  // The game version decides how packs are named in the file.
  auto instance = get_instance(id);
  if (!instance) return std::move(instance).take_error();
  // Not while the instance's profile syncs: its restore would undo the new list.
  PELLUX_TRY(util::UniqueFd held, storage::hold_instance_files(id));
  const std::filesystem::path packs = *game / "resourcepacks";
  PELLUX_CHECK(util::create_folders(packs, util::kGameFolderMode));

  // Only a pack the list shows is enabled, by the name the list showed it under.
  PELLUX_TRY(auto shown, shown_entries(packs, [](const ListedEntry& entry) -> Result<bool> {
               return pack_shown(entry);
             }));
  std::vector<std::string> kept;
  for (const std::string& name : enabled) {
    auto relative = util::safe_relative_path(name);
    if (!relative) return std::move(relative).take_error();
    if (component_count(*relative) != 1) continue;
    if (!shown_pack_exists(shown, *relative)) continue;
    // The plain name: "./x.zip" would never match the pack in the game or in the listing.
    std::string plain = util::utf8_lossy(relative->native());
    if (std::find(kept.begin(), kept.end(), plain) != kept.end()) continue;
    kept.push_back(std::move(plain));
  }

  const std::filesystem::path options = *game / "options.txt";
  util::FileLock lock(options);
  auto text = read_bytes_or_empty(options);
  if (!text) return std::move(text).take_error();
  const bool legacy = parse_version_component(instance->minecraftVersion);
  const std::vector<std::string> written =
      legacy ? kept : merge_with_game_ids(scan_options_lines(util::utf8_lossy(*text)), kept, shown);

  const std::string new_text = rewrite_pack_lines(*text, json_text_list(written));
  // A shared (linked) options.txt is updated where it lies; a read-only one is refused untouched.
  if (auto saved = util::replace_player_file(options, new_text); !saved) return std::move(saved).take_error();

  auto reread = read_text_or_empty(options);
  if (!reread) return std::move(reread).take_error();
  const std::vector<std::string> read_back = scan_options_lines(*reread);
  if (read_back != written) {
    return fail(ErrorKind::Io, "Minecraft options.txt n'a pas conservé la liste demandée (attendu " +
                                   debug_list(written) + ", lu " + debug_list(read_back) + ").");
  }
  // The listing against the list just read back, for the version already known.
  auto listed = list_folder(packs);
  if (!listed) return std::move(listed).take_error();
  return pack_entries(*listed, read_back, !legacy);
}

}  // namespace pellux::instance_content
