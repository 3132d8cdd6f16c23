/*
 * Finds the stored version folder an instance launches. Vanilla returns the game version directly.
 * Other loaders list the real folders under the game folder's `versions`, first try the exact name
 * built from the stored loader version, then sort every name with version_name_less and take the
 * greatest one the loader's filter accepts. version_name_less walks both names in step, comparing
 * digit runs as numbers through compare_numbers and other characters as unsigned bytes, so
 * "0.15.11" sorts after "0.15.9".
 */
#include "minecraft/loader_version_id.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "minecraft/loader_versions.hpp"
#include "minecraft/version_profile.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::minecraft {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 for two runs of digits read as numbers.
int compare_numbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Zeros are stripped down to one digit, so a longer run is the larger number and no integer
  // parse can overflow: "0012" against "9" compares "12" with "9", length 2 against 1, giving 1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The folder names below `versions`, links left out; none when the folder is not there.
Result<std::vector<std::string>> version_folders(const std::filesystem::path& versions) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(versions, ec);
  if (ec) {
    // A missing versions folder is not an I/O failure: it yields no names, so the lookup ends with
    // the not-found failure instead.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return names;
    return util::io_error(ec);
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // symlink_status does not follow links, so a link to a folder reports a symlink type and is
    // skipped.
    auto status = it->symlink_status(ec);
    if (ec) return util::io_error(ec);
    if (status.type() == std::filesystem::file_type::directory) {
      names.push_back(util::utf8_lossy(it->path().filename().native()));
    }
  }
  // A failed increment sets `ec` and ends the loop at the end iterator, so the error is only seen
  // here.
  if (ec) return util::io_error(ec);
  return names;
}

}  // namespace

bool version_name_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      // Runs that differ only in zero padding ("01" and "1") compare equal here and the walk goes
      // on; the byte comparison at the end separates them.
      if (int c = compare_numbers(a.substr(i, ei - i), b.substr(j, ej - j))) return c < 0;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  // One name ran out first, so the shorter one is less: "1.2" before "1.2.1".
  if (i < a.size() || j < b.size()) return j < b.size();
  // Both names were consumed but may still differ in padding: "1.01" against "1.1" is decided by
  // bytes, '0' < '1'.
  return a < b;
}

Result<std::string> loader_version_id(const records::MinecraftInstance& instance) {
  using records::LoaderType;
  const std::string& game = instance.minecraftVersion;
  if (instance.loader == LoaderType::Vanilla) return game;
  PELLUX_TRY(auto dir, game_dir());
  PELLUX_TRY(auto names, version_folders(dir / "versions"));

  if (instance.loaderVersion) {
    const std::string& loader = *instance.loaderVersion;
    std::string exact;
    switch (instance.loader) {
      case LoaderType::Fabric: exact = "fabric-loader-" + loader + "-" + game; break;
      case LoaderType::Forge: exact = game + "-forge-" + loader; break;
      case LoaderType::NeoForge: exact = "neoforge-" + loader; break;
      default: break;
    }
    // Quilt has no exact form, so `exact` stays empty and only the filter below applies.
    if (!exact.empty() && std::find(names.begin(), names.end(), exact) != names.end()) return exact;
  }

  const std::string forge_prefix = game + "-forge-";
  const std::string neoforge_line = neoforge_prefix(game);
  auto accepted = [&](const std::string& name) {
    // The lowered copy lets Quilt and NeoForge names match whatever their case.
    const std::string lower = util::to_lower_full(name);
    switch (instance.loader) {
      case LoaderType::Fabric: return name.starts_with("fabric-loader-") && name.ends_with(game);
      case LoaderType::Quilt: return lower.find("quilt") != std::string::npos && name.ends_with(game);
      // A name with this Forge prefix that mentions neoforge in any case is refused.
      case LoaderType::Forge: return name.starts_with(forge_prefix) && lower.find("neoforge") == std::string::npos;
      // Only this game version's line: a profile of another game version would not start.
      case LoaderType::NeoForge: return !neoforge_line.empty() && lower.starts_with("neoforge-" + neoforge_line);
      default: return false;
    }
  };
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return version_name_less(a, b); });
  // Walking the sorted names backwards returns the greatest accepted one.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (accepted(*it)) return *it;
  }
  return fail(ErrorKind::NotFound, "Profil " + std::string(records::loader_type_json_text(instance.loader)) +
                                       " introuvable. Réinstalle l'instance.");
}

}  // namespace pellux::minecraft
