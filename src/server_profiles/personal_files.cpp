#include "server_profiles/personal_files.hpp"

#include <system_error>
#include <vector>

#include "server_profiles/error_texts.hpp"
#include "server_profiles/pack_paths.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"

namespace pellux::server_profiles {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPersonalFiles[] = {"options.txt", "optionsof.txt"};
constexpr std::string_view kPersonalFolders[] = {"resourcepacks", "shaderpacks"};

// A player who linked a file elsewhere (one options.txt for several instances) keeps the link.
// A file the player made read-only is replaced all the same, by a rename the folder allows, and
// keeps its bits through the backup. A failure names the file (`shown`, relative to its folder).
Status copy_replacing(const fs::path& from, const fs::path& to, const fs::path& shown) {
  Status copied = [&]() -> Status {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return util::io_error(ec);
    PELLUX_TRY(fs::path target, util::link_target(to));
    return util::copy_file_atomic(from, target);
  }();
  if (!copied) return fail(copied.kind(), err_personal_file_copy(shown.generic_string(), copied.error()));
  return {};
}

bool backup_complete(const fs::path& backup) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(backup / kPersonalBackupMarkerName, ec));
}

// The copies' folder entries reach the disk before the marker that vouches for them.
Status sync_backup_folders(const fs::path& backup) {
  PELLUX_CHECK(util::sync_folder(backup));
  std::error_code ec;
  for (fs::recursive_directory_iterator it(backup, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) PELLUX_CHECK(util::sync_folder(it->path()));
  }
  if (ec) return util::io_error(ec);
  return {};
}

// The marker goes first, so a removal cut short leaves a backup that is never restored.
void remove_backup(const fs::path& backup) {
  std::error_code ec;
  fs::remove(backup / kPersonalBackupMarkerName, ec);
  (void)util::remove_tree(backup);
}

// Walks one personal folder, copying the files the pack does not manage.
Status back_up_folder(const fs::path& game_dir, std::string_view folder, const fs::path& backup,
                      const std::set<std::string>& pack_keys) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(game_dir / folder, ec))) return {};
  std::vector<fs::path> stack{game_dir / folder};
  while (!stack.empty()) {
    fs::path current = std::move(stack.back());
    stack.pop_back();
    // A copy of ours cut short by a kill (a restore's) is no file of the player's: never kept,
    // and removed once stale.
    util::sweep_stale_temporaries(current, util::is_atomic_temporary_name);
    fs::directory_iterator it(current, ec);
    if (ec) return util::io_error(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      fs::file_status status = it->symlink_status(ec);
      if (ec) return util::io_error(ec);
      if (fs::is_directory(status)) {
        stack.push_back(it->path());
      } else if (fs::is_regular_file(status)) {
        if (util::is_atomic_temporary_name(it->path().filename().string())) continue;
        fs::path relative = it->path().lexically_relative(game_dir);
        if (pack_keys.contains(normalize_pack_path(relative.generic_string()))) continue;
        PELLUX_CHECK(copy_replacing(it->path(), backup / relative, relative));
      }
    }
    if (ec) return util::io_error(ec);
  }
  return {};
}

}  // namespace

Result<fs::path> personal_backup_dir(const fs::path& game_dir) {
  fs::path parent = game_dir.parent_path();
  if (parent.empty() || parent == game_dir) return fail("Dossier instance invalide.");
  return parent / kPersonalBackupFolderName;
}

Result<fs::path> backup_personal_files(const fs::path& game_dir, const std::set<std::string>& pack_keys) {
  PELLUX_TRY(fs::path backup, personal_backup_dir(game_dir));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(backup, ec))) PELLUX_CHECK(restore_personal_files(game_dir, backup));
  remove_backup(backup);  // whatever a failed removal left there
  fs::create_directories(backup, ec);
  if (ec) return util::io_error(ec);
  for (std::string_view name : kPersonalFiles) {
    if (fs::is_regular_file(fs::status(game_dir / name, ec))) {
      PELLUX_CHECK(copy_replacing(game_dir / name, backup / name, name));
    }
  }
  for (std::string_view folder : kPersonalFolders) PELLUX_CHECK(back_up_folder(game_dir, folder, backup, pack_keys));
  PELLUX_CHECK(sync_backup_folders(backup));
  PELLUX_CHECK(util::write_file_atomic(backup / kPersonalBackupMarkerName, "", util::FileMode::Private));
  return backup;
}

Status restore_personal_files(const fs::path& game_dir, const std::optional<fs::path>& backup_dir) {
  if (!backup_dir) return {};
  if (!backup_complete(*backup_dir)) {
    remove_backup(*backup_dir);  // cut short before any original was touched
    return {};
  }
  std::error_code ec;
  for (std::string_view name : kPersonalFiles) {
    if (fs::is_regular_file(fs::symlink_status(*backup_dir / name, ec))) {
      PELLUX_CHECK(copy_replacing(*backup_dir / name, game_dir / name, name));
    }
  }
  for (std::string_view folder : kPersonalFolders) {
    PELLUX_CHECK(copy_dir_recursive(*backup_dir / folder, game_dir / folder));
  }
  remove_backup(*backup_dir);
  return {};
}

namespace {

Status copy_dir_named(const fs::path& source, const fs::path& destination, const fs::path& shown) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(source, ec))) return {};
  fs::directory_iterator it(source, ec);
  if (ec) return util::io_error(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (ec) return util::io_error(ec);
    fs::path target = destination / it->path().filename();
    if (fs::is_directory(status)) {
      fs::create_directories(target, ec);
      if (ec) return util::io_error(ec);
      PELLUX_CHECK(copy_dir_named(it->path(), target, shown / it->path().filename()));
    } else if (fs::is_regular_file(status)) {
      PELLUX_CHECK(copy_replacing(it->path(), target, shown / it->path().filename()));
    }
  }
  if (ec) return util::io_error(ec);
  return {};
}

}  // namespace

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  return copy_dir_named(source, destination, source.filename());
}

}  // namespace pellux::server_profiles
