#include "server_profiles/personal_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include "server_profiles/error_texts.hpp"
#include "server_profiles/pack_paths.hpp"
#include "util/base64.hpp"
#include "util/fd_io.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"

namespace pellux::server_profiles {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPersonalFiles[] = {"options.txt", "optionsof.txt"};
constexpr std::string_view kPersonalFolders[] = {"resourcepacks", "shaderpacks"};

// Where a file written at `path` goes: through the links a player made (one options.txt for
// several instances), but links that lead nowhere (a loop) hold no file and are replaced.
Result<fs::path> write_place(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ELOOP) return path;
  return util::link_target(path);
}

// A player who linked a file elsewhere (one options.txt for several instances) keeps the link.
// A file the player made read-only is replaced all the same, by a rename the folder allows, and
// keeps its bits through the backup. A failure names the file (`shown`, relative to its folder).
Status copy_replacing(const fs::path& from, const fs::path& to, const fs::path& shown) {
  Status copied = [&]() -> Status {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return util::io_error(ec);
    PELLUX_TRY(fs::path target, write_place(to));
    return util::copy_file_atomic(from, target);
  }();
  if (!copied) return fail(copied.kind(), err_personal_file_copy(shown.generic_string(), copied.error()));
  return {};
}

Error folder_failure(const fs::path& shown, const Error& why) {
  return fail(why.kind, err_personal_folder(shown.generic_string(), why.text));
}

// Makes `folder` with its parents; a failure names it (`shown`).
Status make_folder(const fs::path& folder, const fs::path& shown) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return folder_failure(shown, util::io_error(ec));
  return {};
}

std::atomic<bool> links_refused{false};

// A system's refusal to link that a copy gets past: another file system, a file of another owner
// (protected hard links), too many links, a file system without links.
bool link_refused(int err) {
  return err == EXDEV || err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

// The backup holds the player's file itself under a second name (a hard link): no byte is copied
// and no room is needed. This is safe because every writer of the game folder (the pack's files,
// the launcher's own writes) replaces a file by renaming a new one over it, which leaves the
// linked one as it was. Where no link can be made, the file is copied. A link the player made
// (one options.txt for several instances) is followed. The names reach the disk with the marker.
Status keep_file(const fs::path& from, const fs::path& to, const fs::path& shown) {
  Status kept = [&]() -> Status {
    PELLUX_TRY(fs::path source, util::link_target(from));
    if (links_refused) {
      errno = EXDEV;
    } else if (::link(source.c_str(), to.c_str()) == 0) {
      return {};
    }
    if (!link_refused(errno)) return util::io_error(errno);
    return util::copy_file_atomic(source, to);
  }();
  if (!kept) return fail(kept.kind(), err_personal_file_copy(shown.generic_string(), kept.error()));
  return {};
}

// Whether two open regular files hold the same bytes.
Result<bool> same_bytes(int a_fd, int b_fd) {
  std::vector<char> a(1 << 16), b(1 << 16);
  for (;;) {
    std::int64_t n = util::read_some(a_fd, a.data(), a.size());
    if (n < 0) return util::io_error(errno);
    std::int64_t got = 0;
    while (got < n) {
      std::int64_t m = util::read_some(b_fd, b.data() + got, static_cast<std::size_t>(n - got));
      if (m < 0) return util::io_error(errno);
      if (m == 0) return false;
      got += m;
    }
    if (!std::equal(a.begin(), a.begin() + n, b.begin())) return false;
    if (n == 0) {
      std::int64_t more = util::read_some(b_fd, b.data(), 1);
      if (more < 0) return util::io_error(errno);
      return more == 0;
    }
  }
}

// Whether `place` already holds the kept file: the same file (the link the pack left alone), or
// a regular file with its bytes and permission bits. Anything else there (a special file
// included) is different; nothing here waits on a pipe.
Result<bool> holds_already(const fs::path& kept, const fs::path& place) {
  struct stat theirs {};
  if (::lstat(place.c_str(), &theirs) != 0) {
    if (util::no_regular_file(errno)) return false;  // a folder above became a file, or a loop
    return util::io_error(errno);
  }
  if (!S_ISREG(theirs.st_mode)) return false;
  struct stat ours {};
  if (::lstat(kept.c_str(), &ours) != 0) return util::io_error(errno);
  if (ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino) return true;
  if (ours.st_size != theirs.st_size || (ours.st_mode & 07777) != (theirs.st_mode & 07777)) return false;
  int err = 0;
  util::UniqueFd ours_fd = util::open_regular_file(kept, &ours, &err, /*follow_links=*/false);
  if (!ours_fd) return util::io_error(err);
  util::UniqueFd theirs_fd = util::open_regular_file(place, &theirs, &err, /*follow_links=*/false);
  if (!theirs_fd) return util::no_regular_file(err) || err == EISDIR ? Result<bool>(false) : util::io_error(err);
  return same_bytes(ours_fd.get(), theirs_fd.get());
}

// Puts the kept file back at `place` by renaming it there, so no second copy of its bytes is ever
// needed. A link the player made to another file system gets a copy.
Status put_back(const fs::path& kept, const fs::path& place, const fs::path& shown) {
  Status put = [&]() -> Status {
    if (links_refused) {
      errno = EXDEV;
    } else if (::rename(kept.c_str(), place.c_str()) == 0) {
      return {};
    }
    if (errno != EXDEV) return util::io_error(errno);
    return util::copy_file_atomic(kept, place);
  }();
  if (!put) return fail(put.kind(), err_personal_file_copy(shown.generic_string(), put.error()));
  return {};
}

// Flushes the file system that holds `folder` (every name linked or renamed there) at once,
// rather than file by file.
Status sync_file_system(const fs::path& folder) {
  util::UniqueFd fd = util::open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return folder_failure(folder, util::io_error(errno));
  if (::syncfs(fd.get()) != 0) return folder_failure(folder, util::io_error(errno));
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
  NotAFolder,  // a file or a link in its place, no backup of ours: kept aside
};

// A backup folder that is gone (another process's run removed it) is an error, never taken for
// an older launcher's.
Result<BackupState> backup_state(const fs::path& backup) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(backup, ec);
  if (ec) return folder_failure(backup, util::io_error(ec));
  if (!fs::exists(status)) return folder_failure(backup, util::io_error(ENOENT));
  if (!fs::is_directory(status)) return BackupState::NotAFolder;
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

// Renames `what` (whatever stands in the backup's place) to a fresh kOlderBackupPrefix name
// beside it, where the launcher never deletes it. `told` opens the line logged.
Result<fs::path> keep_aside(const fs::path& what, std::string_view told) {
  const fs::path kept = what.parent_path() / (std::string(kOlderBackupPrefix) + util::random_hex(6));
  std::error_code ec;
  fs::rename(what, kept, ec);
  if (ec) return util::io_error(ec);
  (void)util::sync_folder(kept.parent_path());
  log_line(std::string(told) + " " + kept.string());
  return kept;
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
enum class Against { Missing, Same, CutCopy, Other, NotAFile };

Result<Against> compare_with_game(const fs::path& kept, const fs::path& game_file) {
  struct stat st {};
  int err = 0;
  // Through the one opener of regular files: a pipe there is different, never waited on.
  util::UniqueFd theirs = util::open_regular_file(game_file, &st, &err);
  if (!theirs) {
    if (err == ENOENT) return Against::Missing;
    // A socket, a link loop, a folder: no file of the game's there, so different.
    if (util::no_regular_file(err) || err == EISDIR) return Against::NotAFile;
    return util::io_error(err);
  }
  util::UniqueFd ours = util::open_regular_file(kept, &st, &err, /*follow_links=*/false);
  if (!ours) return util::io_error(err);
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
  PELLUX_TRY(fs::path kept, keep_aside(backup, "Sauvegarde des fichiers personnels d'une version précédente gardée dans"));
  std::error_code ec;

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
    if (ec) return folder_failure(kept / folder, util::io_error(ec));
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
    }  // a special file there holds nothing to keep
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
    const fs::path shown = current.lexically_relative(game_dir);
    fs::directory_iterator it(current, ec);
    if (ec) return folder_failure(shown, util::io_error(ec));
    bool made = false;  // this folder's copy in the backup
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      fs::file_status status = it->symlink_status(ec);
      if (ec) return folder_failure(shown, util::io_error(ec));
      if (fs::is_directory(status)) {
        stack.push_back(it->path());
      } else if (fs::is_regular_file(status)) {
        if (util::is_atomic_temporary_name(it->path().filename().string())) continue;
        fs::path relative = it->path().lexically_relative(game_dir);
        if (pack_keys.contains(normalize_pack_path(relative.generic_string()))) continue;
        if (!made) PELLUX_CHECK(make_folder(backup / shown, backup / shown));
        made = true;
        PELLUX_CHECK(keep_file(it->path(), backup / relative, relative));
      }
    }
    if (ec) return folder_failure(shown, util::io_error(ec));
  }
  return {};
}

// A file as the pack's work left it: a rename keeps all four.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// What the pack's work noted in a backup, by path relative to the game folder.
struct PackActs {
  std::map<std::string, std::vector<FileIdentity>> wrote;  // every file it renamed there
  std::set<std::string> removed;                           // with all below them
};

// Each note is one line, the path in Base64 (any byte may be in a name); a line cut short by a
// kill announced an act that never happened, and is not read.
Status append_note(const fs::path& backup, const fs::path& game_dir, const fs::path& target, std::string line) {
  const fs::path relative = target.lexically_relative(game_dir);
  struct stat st {};
  if (relative.empty() || ::lstat((backup / relative).c_str(), &st) != 0) return {};  // nothing of the backup's there
  line.push_back(' ');
  util::append_base64(line, relative.generic_string());
  line.push_back('\n');
  const fs::path notes = backup / kPackActsName;
  util::UniqueFd fd = util::open_fd(notes.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) return folder_failure(backup, util::io_error(errno));
  if (int err = util::write_all(fd.get(), line); err != 0) return folder_failure(backup, util::io_error(err));
  return {};
}

// None for a backup from before the notes.
Result<std::optional<PackActs>> read_pack_acts(const fs::path& backup) {
  const fs::path notes = backup / kPackActsName;
  struct stat st {};
  if (::lstat(notes.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<PackActs>{};
    return folder_failure(backup, util::io_error(errno));
  }
  auto text = util::read_regular_file(notes, util::kStoreFileCeiling);
  if (!text) return folder_failure(backup, text.error_value());
  PackActs acts;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream line(text->substr(start, end - start));
    std::string kind;
    std::string encoded;
    FileIdentity file;
    if (!(line >> kind)) continue;
    if (kind == "w" && !(line >> file.dev >> file.ino >> file.size >> file.mtime_ns)) continue;
    if (!(line >> encoded)) continue;
    auto path = util::base64_decode(encoded);
    if (!path) continue;
    if (kind == "w") acts.wrote[*path].push_back(file);
    if (kind == "r") acts.removed.insert(*path);
  }
  return std::optional<PackActs>(std::move(acts));
}

// Whether the game folder's `relative` is still as the pack's noted work left it: a file the
// pack renamed there, or nothing where it removed that path or a folder above it.
Result<bool> as_the_pack_left(const PackActs& acts, const fs::path& game_dir, const fs::path& relative) {
  struct stat st {};
  if (::lstat((game_dir / relative).c_str(), &st) != 0) {
    if (!util::no_regular_file(errno)) return util::io_error(errno);
    for (fs::path at = relative; !at.empty(); at = at.parent_path()) {
      if (acts.removed.contains(at.generic_string())) return true;
    }
    return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  auto wrote = acts.wrote.find(relative.generic_string());
  return wrote != acts.wrote.end() && std::ranges::find(wrote->second, identity_of(st)) != wrote->second.end();
}

// One restore's state: the backup's notes, and the folder where what is not put back goes.
struct Restore {
  const fs::path& game_dir;
  const fs::path& backup;
  std::optional<PackActs> acts;   // none: a backup from before the notes
  std::optional<fs::path> aside;  // made for the first file that goes there
};

// Renames `from` to `relative` in the restore's aside folder, where nothing is ever deleted.
Status move_aside(Restore& restore, const fs::path& from, const fs::path& relative) {
  if (!restore.aside) {
    fs::path folder = restore.backup.parent_path() / (std::string(kOlderBackupPrefix) + util::random_hex(6));
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (ec) return util::io_error(ec);
    restore.aside = std::move(folder);
  }
  const fs::path to = *restore.aside / relative;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return util::io_error(ec);
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return util::io_error(errno);
  // A link the player made to another file system: a copy of what it names is kept.
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // nothing to keep
  return util::copy_file_atomic(from, to);
}

// Puts one backed-up file back at `place` (its name in the game folder, or the file a player's
// link there names) where the pack's work replaced or removed it. A file someone else changed,
// added or removed during the sync stays as they left it, the backup's copy kept aside.
Status restore_file(Restore& restore, const fs::path& relative, const fs::path& place) {
  const fs::path kept = restore.backup / relative;
  bool back = false;
  Status judged = [&]() -> Status {
    PELLUX_TRY(bool same, holds_already(kept, place));
    if (same) return {};
    if (!restore.acts) {
      // What the pack did is unknown: the player's copy goes back, and what it replaces (unless a
      // folder) is kept.
      struct stat st {};
      if (::lstat(place.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        PELLUX_CHECK(move_aside(restore, place, fs::path(kReplacedFolderName) / relative));
        log_line("Remplacé par la copie de " + restore.backup.string() + ", gardé dans " + restore.aside->string() +
                 ": " + relative.generic_string());
      }
      back = true;
      return {};
    }
    PELLUX_TRY(back, as_the_pack_left(*restore.acts, restore.game_dir, relative));
    if (back) return {};
    PELLUX_CHECK(move_aside(restore, kept, relative));
    log_line("Changé pendant la synchronisation, laissé tel quel; copie d'avant gardée dans " +
             restore.aside->string() + ": " + relative.generic_string());
    return {};
  }();
  if (!judged) return fail(judged.kind(), err_personal_file_copy(relative.generic_string(), judged.error()));
  if (!back) return {};
  PELLUX_CHECK(make_folder(place.parent_path(), relative.parent_path()));
  return put_back(kept, place, relative);
}

// Restores every regular file of one backed-up personal folder, at any depth.
Status restore_folder(Restore& restore, std::string_view folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(restore.backup / folder, ec))) return {};
  std::vector<fs::path> stack{fs::path(folder)};
  while (!stack.empty()) {
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    fs::directory_iterator it(restore.backup / current, ec);
    if (ec) return folder_failure(restore.backup / current, util::io_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      fs::file_status status = it->symlink_status(ec);
      if (ec) return folder_failure(restore.backup / current, util::io_error(ec));
      const fs::path relative = current / it->path().filename();
      if (fs::is_directory(status)) {
        stack.push_back(relative);
      } else if (fs::is_regular_file(status) && !util::is_atomic_temporary_name(relative.filename().string())) {
        PELLUX_CHECK(restore_file(restore, relative, restore.game_dir / relative));
      }
    }
    if (ec) return folder_failure(restore.backup / current, util::io_error(ec));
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
  PELLUX_CHECK(make_folder(backup, backup));
  // Before any copy: a backup without it is an older launcher's.
  PELLUX_CHECK(util::write_file_atomic(backup / kPersonalBackupStartedName, "", util::FileMode::Private));
  for (std::string_view name : kPersonalFiles) {
    if (fs::is_regular_file(fs::status(game_dir / name, ec))) {
      PELLUX_CHECK(keep_file(game_dir / name, backup / name, name));
    }
  }
  for (std::string_view folder : kPersonalFolders) PELLUX_CHECK(back_up_folder(game_dir, folder, backup, pack_keys));
  // The pack's work notes its acts here (none yet).
  PELLUX_CHECK(util::write_file_atomic(backup / kPackActsName, "", util::FileMode::Private));
  // Every name of the backup is on the disk before the marker that vouches for them.
  PELLUX_CHECK(sync_file_system(backup));
  PELLUX_CHECK(util::write_file_atomic(backup / kPersonalBackupMarkerName, "", util::FileMode::Private));
  return backup;
}

Status note_pack_write(const fs::path& backup, const fs::path& game_dir, const fs::path& target,
                       const struct stat& file) {
  const FileIdentity id = identity_of(file);
  return append_note(backup, game_dir, target,
                     "w " + std::to_string(id.dev) + " " + std::to_string(id.ino) + " " + std::to_string(id.size) +
                         " " + std::to_string(id.mtime_ns));
}

Status note_pack_removal(const fs::path& backup, const fs::path& game_dir, const fs::path& target) {
  return append_note(backup, game_dir, target, "r");
}

Status restore_personal_files(const fs::path& game_dir, const std::optional<fs::path>& backup_dir) {
  if (!backup_dir) return {};
  PELLUX_TRY(BackupState state, backup_state(*backup_dir));
  switch (state) {
    case BackupState::Complete:
      break;
    case BackupState::Older:
      return restore_older_backup(game_dir, *backup_dir);
    case BackupState::NotAFolder: {  // whatever it is, it is not ours to delete
      auto kept = keep_aside(*backup_dir, "Trouvé à la place de la sauvegarde des fichiers personnels, gardé dans");
      if (!kept) return folder_failure(*backup_dir, kept.error_value());
      return {};
    }
    case BackupState::CutShort:  // cut short before any original was touched
    case BackupState::Empty:
      remove_backup(*backup_dir);
      return {};
  }
  PELLUX_TRY(std::optional<PackActs> acts, read_pack_acts(*backup_dir));
  Restore restore{game_dir, *backup_dir, std::move(acts), std::nullopt};
  // Each file is in the backup, back in its place or aside at every moment, and the notes stay
  // until the backup goes, so a kill here leaves a complete backup that the next sync finishes
  // restoring with the same judgement.
  for (std::string_view name : kPersonalFiles) {
    if (!has_file(*backup_dir, name)) continue;
    auto place = write_place(game_dir / name);  // a link the player made stays
    if (!place) return fail(place.kind(), err_personal_file_copy(name, place.error()));
    PELLUX_CHECK(restore_file(restore, name, *place));
  }
  for (std::string_view folder : kPersonalFolders) PELLUX_CHECK(restore_folder(restore, folder));
  // The renames reach the disk before the backup goes.
  PELLUX_CHECK(sync_file_system(*backup_dir));
  remove_backup(*backup_dir);
  return {};
}

namespace {

Status copy_dir_named(const fs::path& source, const fs::path& destination, const fs::path& shown) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(source, ec))) return {};
  fs::directory_iterator it(source, ec);
  if (ec) return folder_failure(shown, util::io_error(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (ec) return folder_failure(shown, util::io_error(ec));
    fs::path target = destination / it->path().filename();
    if (fs::is_directory(status)) {
      PELLUX_CHECK(make_folder(target, shown / it->path().filename()));
      PELLUX_CHECK(copy_dir_named(it->path(), target, shown / it->path().filename()));
    } else if (fs::is_regular_file(status)) {
      PELLUX_CHECK(copy_replacing(it->path(), target, shown / it->path().filename()));
    }
  }
  if (ec) return folder_failure(shown, util::io_error(ec));
  return {};
}

}  // namespace

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  return copy_dir_named(source, destination, source.filename());
}

namespace testing {
void set_links_refused(bool refused) { links_refused = refused; }
}  // namespace testing

}  // namespace pellux::server_profiles
