#include "server_profiles/personal_files.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "server_profiles/error_texts.hpp"
#include "server_profiles/pack_paths.hpp"
#include "util/fd_io.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"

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

bool has_file(const fs::path& backup, std::string_view name) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(backup / name, ec));
}

// A file of the player's below `root`: a regular file other than a temporary of ours.
bool holds_player_file(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec) &&
        !util::is_atomic_temporary_name(it->path().filename().string())) {
      return true;
    }
  }
  return static_cast<bool>(ec);  // what can't be looked at is kept
}

enum class BackupState {
  Complete,  // every copy is there: it goes back
  CutShort,  // ours, stopped before its last copy: the originals were not touched yet
  Older,     // written by a launcher from before the markers: kept aside
  Empty,     // no file of the player's in it
};

BackupState backup_state(const fs::path& backup) {
  if (has_file(backup, kPersonalBackupMarkerName)) return BackupState::Complete;
  if (has_file(backup, kPersonalBackupStartedName)) return BackupState::CutShort;
  return holds_player_file(backup) ? BackupState::Older : BackupState::Empty;
}

void log_line(const std::string& text) {
  // One write, so lines of other tasks never mix into it.
  std::string line = "[Pellux Launcher] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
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

// The complete marker goes first and the started one last, so a removal cut short leaves a
// backup that is neither restored nor taken for an older launcher's.
void remove_backup(const fs::path& backup) {
  std::error_code ec;
  fs::remove(backup / kPersonalBackupMarkerName, ec);
  if (ec) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(backup, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kPersonalBackupStartedName) entries.push_back(it->path());
  }
  if (ec) return;
  for (const fs::path& entry : entries) {
    if (!util::remove_tree(entry)) return;
  }
  (void)util::remove_tree(backup);
}

// How a file of an older launcher's backup stands against the game folder's file.
enum class Against { Missing, Same, CutCopy, Other };

Result<Against> compare_with_game(const fs::path& kept, const fs::path& game_file) {
  util::UniqueFd theirs = util::open_fd(game_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (!theirs) {
    if (errno == ENOENT) return Against::Missing;
    return util::io_error(errno);
  }
  util::UniqueFd ours = util::open_fd(kept.c_str(), O_RDONLY | O_CLOEXEC);
  if (!ours) return util::io_error(errno);
  std::vector<char> a(1 << 16), b(1 << 16);
  for (;;) {
    std::int64_t n = util::read_some(ours.get(), a.data(), a.size());
    if (n < 0) return util::io_error(errno);
    std::int64_t got = 0;
    while (got < n) {
      std::int64_t m = util::read_some(theirs.get(), b.data() + got, static_cast<std::size_t>(n - got));
      if (m < 0) return util::io_error(errno);
      if (m == 0) return Against::Other;  // the game's file is the shorter
      got += m;
    }
    if (!std::equal(a.begin(), a.begin() + n, b.begin())) return Against::Other;
    if (n == 0) {
      std::int64_t more = util::read_some(theirs.get(), b.data(), 1);
      if (more < 0) return util::io_error(errno);
      return more == 0 ? Against::Same : Against::CutCopy;
    }
  }
}

// An older launcher copied in place, so a kill during its backup left a cut copy under the
// file's own name: the start of the original, which it had not touched yet. Such a copy never
// goes back over the game's file. Any other file goes back as that launcher would have put it,
// the game's file it replaces kept beside the backup first. Nothing of the folder is deleted.
Status restore_older_backup(const fs::path& game_dir, const fs::path& backup) {
  const fs::path kept = backup.parent_path() / (std::string(kOlderBackupPrefix) + util::random_hex(6));
  std::error_code ec;
  fs::rename(backup, kept, ec);
  if (ec) return util::io_error(ec);
  (void)util::sync_folder(kept.parent_path());
  log_line("Sauvegarde des fichiers personnels d'une version précédente gardée dans " + kept.string());

  std::vector<fs::path> files;
  for (std::string_view name : kPersonalFiles) {
    if (has_file(kept, name)) files.emplace_back(name);
  }
  for (std::string_view folder : kPersonalFolders) {
    if (!fs::is_directory(fs::symlink_status(kept / folder, ec))) continue;
    for (fs::recursive_directory_iterator it(kept / folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      if (util::is_atomic_temporary_name(it->path().filename().string())) continue;
      files.push_back(it->path().lexically_relative(kept));
    }
    if (ec) return util::io_error(ec);
  }
  for (const fs::path& relative : files) {
    auto compared = compare_with_game(kept / relative, game_dir / relative);
    if (!compared) return fail(compared.kind(), err_personal_file_copy(relative.generic_string(), compared.error()));
    const Against against = *compared;
    if (against == Against::Same) continue;
    if (against == Against::CutCopy) {
      log_line("Copie coupée laissée dans " + kept.string() + ": " + relative.generic_string());
      continue;
    }
    if (against == Against::Other) {
      PELLUX_CHECK(copy_replacing(game_dir / relative, kept / kReplacedFolderName / relative, relative));
    }
    PELLUX_CHECK(copy_replacing(kept / relative, game_dir / relative, relative));
    log_line("Restauré depuis " + kept.string() + ": " + relative.generic_string());
  }
  return {};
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
  // Before any copy: a backup without it is an older launcher's.
  PELLUX_CHECK(util::write_file_atomic(backup / kPersonalBackupStartedName, "", util::FileMode::Private));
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
  switch (backup_state(*backup_dir)) {
    case BackupState::Complete:
      break;
    case BackupState::Older:
      return restore_older_backup(game_dir, *backup_dir);
    case BackupState::CutShort:  // cut short before any original was touched
    case BackupState::Empty:
      remove_backup(*backup_dir);
      return {};
  }
  for (std::string_view name : kPersonalFiles) {
    if (has_file(*backup_dir, name)) PELLUX_CHECK(copy_replacing(*backup_dir / name, game_dir / name, name));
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
