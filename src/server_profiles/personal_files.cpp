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

#include "net/transfer_temporaries.hpp"
#include "server_profiles/error_texts.hpp"
#include "server_profiles/pack_file.hpp"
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
// What a removal is judging or about to remove, under a name of ours beside its own.
constexpr std::string_view kRemovalMark = ".pellux-retrait-";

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

Error file_failure(const fs::path& shown, const Error& why) {
  return fail(why.kind, err_personal_file_copy(shown.generic_string(), why.text));
}

// The backup's own files (its markers, its notes), written empty; a failure names the file, as
// the notes' appends do.
Status write_backup_file(const fs::path& backup, std::string_view name) {
  const fs::path file = backup / name;
  Status written = util::write_file_atomic(file, "", util::FileMode::Private);
  if (!written) return folder_failure(file, written.error_value());
  return {};
}

// Makes `folder` with its parents; a failure names it (`shown`).
Status make_folder(const fs::path& folder, const fs::path& shown) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return folder_failure(shown, util::io_error(ec));
  return {};
}

std::atomic<bool> links_refused{false};
std::atomic<int> refused_moves{0};

std::function<void(std::string_view)>& checkpoint_hook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// Where a test may act as the player: set before the work starts, never while it runs.
void checkpoint(std::string_view point) {
  if (const auto& hook = checkpoint_hook()) hook(point);
}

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

std::atomic<bool> rename_flags_refused{false};

// Renames `from` to `to` unless a name is there: 0 once done, EEXIST when one was (left as it
// is), else the system's error. A file system without the flag gets a second name by link(2),
// which never replaces either, and the first name goes; one without links either is looked at
// just before a plain rename.
int rename_unless_taken(const fs::path& from, const fs::path& to) {
  if (rename_flags_refused) {
    errno = EINVAL;
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());  // a name left behind goes with the backup
    return 0;
  }
  if (!link_refused(errno)) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Puts `from` at `place`: 0 once there, EEXIST when the place no longer stands as judged (left
// as it is, for it to be judged again), else the system's error. Judged empty (`packs` none),
// nothing that appeared since is replaced. Judged to hold the pack's file, the two are swapped in
// one step and what came out goes only when `packs` says it is the pack's; a save renamed over it
// since is swapped back. A file system without the exchange gets the place's own rename.
int put_once(const fs::path& from, const fs::path& place, const std::function<bool(const struct stat&)>* packs) {
  if (!packs) return rename_unless_taken(from, place);
  if (rename_flags_refused) {
    errno = EINVAL;
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat out {};
    if (::lstat(from.c_str(), &out) == 0 && (*packs)(out)) {
      ::unlink(from.c_str());
      return 0;
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0 ? EEXIST : errno;
  }
  if (errno == ENOENT) return EEXIST;  // emptied since
  if (errno != EINVAL) return errno;
  return ::rename(from.c_str(), place.c_str()) == 0 ? 0 : errno;
}

// Puts the kept file back at `place` by renaming it there, so no second copy of its bytes is ever
// needed; a link the player made to another file system gets a copy, made beside the place and
// put in the same way. False when the place no longer stands as judged (see put_once), the kept
// file still in the backup.
Result<bool> put_back(const fs::path& kept, const fs::path& place, const fs::path& shown,
                      const std::function<bool(const struct stat&)>* packs) {
  int err = links_refused ? EXDEV : put_once(kept, place, packs);
  if (err == EXDEV) {
    const fs::path copy = place.parent_path() / util::atomic_temporary_name(place.filename().string());
    Status copied = util::copy_file_atomic(kept, copy);
    if (!copied) return file_failure(shown, copied.error_value());
    err = put_once(copy, place, packs);
    if (err != 0) ::unlink(copy.c_str());
  }
  if (err == 0) return true;
  if (err == EEXIST) return false;
  return file_failure(shown, util::io_error(err));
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

PackFileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// What the pack's work noted in a backup, by path relative to the game folder.
struct PackActs {
  std::map<std::string, std::vector<PackFileIdentity>> wrote;  // every file it renamed there
  std::set<std::string> removed;                               // with all below them
  std::string aside;  // the name of the folder beside the backup where it kept files, if any
};

// Each note is one line, the path in Base64 (any byte may be in a name); a line cut short by a
// kill announced an act that never happened, and is not read. A failure names the notes.
Status append_note(const fs::path& backup, std::string line, std::string_view path) {
  line.push_back(' ');
  util::append_base64(line, path);
  line.push_back('\n');
  const fs::path notes = backup / kPackActsName;
  util::UniqueFd fd = util::open_fd(notes.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) return folder_failure(notes, util::io_error(errno));
  if (int err = util::write_all(fd.get(), line); err != 0) return folder_failure(notes, util::io_error(err));
  return {};
}

// Why notes are not used, or none when they were read into `acts`.
std::optional<std::string> parse_pack_acts(const std::string& text, PackActs& acts) {
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::istringstream line(text.substr(start, end - start));
    std::string kind;
    std::string encoded;
    PackFileIdentity file;
    if (!(line >> kind)) continue;
    const bool known = kind == "w" || kind == "r" || kind == "a";
    if (!known || (kind == "w" && !(line >> file.dev >> file.ino >> file.size >> file.mtime_ns)) ||
        !(line >> encoded)) {
      return "ligne illisible";
    }
    auto path = util::base64_decode(encoded);
    if (!path) return "ligne illisible";
    if (kind == "w") acts.wrote[*path].push_back(file);
    if (kind == "r") acts.removed.insert(*path);
    if (kind == "a") acts.aside = *path;
  }
  return std::nullopt;
}

// None for a backup from before the notes, and for notes that cannot be read, are too large or
// are corrupt: the backup is then judged as one without notes, which never blocks a restore.
std::optional<PackActs> read_pack_acts(const fs::path& backup) {
  const fs::path notes = backup / kPackActsName;
  auto unused = [&](const std::string& why) {
    log_line("Notes du pack inutilisables, sauvegarde rendue sans elles: " + notes.string() + ": " + why);
    return std::optional<PackActs>{};
  };
  struct stat st {};
  if (::lstat(notes.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return unused(util::io_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return unused("pas un fichier");
  auto text = util::read_regular_file(notes, util::kStoreFileCeiling);
  if (!text) return unused(text.error());
  PackActs acts;
  if (auto why = parse_pack_acts(*text, acts)) return unused(*why);
  return acts;
}

// Whether `st` is a file the pack's noted work renamed to `relative`.
bool pack_wrote(const PackActs& acts, const fs::path& relative, const struct stat& st) {
  auto wrote = acts.wrote.find(relative.generic_string());
  return wrote != acts.wrote.end() && std::ranges::find(wrote->second, identity_of(st)) != wrote->second.end();
}

// How the game folder's `relative` stands against the pack's noted work.
enum class PackLeft {
  Changed,   // someone else's since: what the pack did not leave there
  Empty,     // nothing, where the pack removed that path or a folder above it
  PacksFile  // a file the pack renamed there
};

Result<PackLeft> as_the_pack_left(const PackActs& acts, const fs::path& game_dir, const fs::path& relative) {
  struct stat st {};
  if (::lstat((game_dir / relative).c_str(), &st) != 0) {
    if (!util::no_regular_file(errno)) return util::io_error(errno);
    // A write is noted before the player's file there goes aside: a kill before the pack's rename
    // left the place empty.
    if (acts.wrote.contains(relative.generic_string())) return PackLeft::Empty;
    for (fs::path at = relative; !at.empty(); at = at.parent_path()) {
      if (acts.removed.contains(at.generic_string())) return PackLeft::Empty;
    }
    return PackLeft::Changed;
  }
  if (!S_ISREG(st.st_mode)) return PackLeft::Changed;
  return pack_wrote(acts, relative, st) ? PackLeft::PacksFile : PackLeft::Changed;
}

// The kOlderBackupPrefix folder beside `backup` held in `aside`, made the first time (again if
// it was dropped empty). A failure names it.
Result<fs::path> aside_folder(std::optional<fs::path>& aside, const fs::path& backup) {
  fs::path folder = aside ? *aside : backup.parent_path() / (std::string(kOlderBackupPrefix) + util::random_hex(6));
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec) return folder_failure(folder, util::io_error(ec));
  aside = folder;
  return folder;
}

// `to` whose name says what it is (`role`) before its extension, with a random part when that
// name is taken too.
fs::path named_as(const fs::path& to, std::string_view role, bool random) {
  std::string name = to.stem().string() + "." + std::string(role);
  if (random) name += "-" + util::random_hex(6);
  return to.parent_path() / (name + to.extension().string());
}

// Renames `from` to `wanted`, never over a file already there (one kept aside before): a name
// taken gets `role` in it. Answers where it went.
Result<fs::path> rename_keeping(const fs::path& from, const fs::path& wanted, std::string_view role) {
  fs::path to = wanted;
  for (bool taken = false;; taken = true) {
    const int err = rename_unless_taken(from, to);
    if (err == 0) return to;
    errno = err;  // callers tell another file system by it
    if (err != EEXIST) return util::io_error(err);
    to = named_as(wanted, role, taken);
  }
}

// Copies `from` to `wanted` in the aside folder, never over a file already there: a name taken
// gets `role` in it.
Status copy_keeping(const fs::path& from, const fs::path& wanted, std::string_view role) {
  fs::path to = wanted;
  std::error_code ec;
  for (bool taken = false; fs::exists(fs::symlink_status(to, ec)); taken = true) to = named_as(wanted, role, taken);
  return util::copy_file_atomic(from, to);
}

// Renames `from` to `relative` in the aside folder, where nothing is ever deleted; `role` names
// the copy when that place is taken.
Status move_aside(const fs::path& folder, const fs::path& from, const fs::path& relative, std::string_view role) {
  fs::path to = folder / relative;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return util::io_error(ec);
  auto moved = rename_keeping(from, to, role);
  if (moved) return {};
  if (errno != EXDEV) return moved.error_value();
  // A link the player made to another file system: a copy of what it names is kept.
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // nothing to keep
  return copy_keeping(from, to, role);
}

bool is_personal_file(const fs::path& relative) {
  return std::ranges::find(kPersonalFiles, relative.generic_string()) != std::end(kPersonalFiles);
}

// Whether `relative` is or lies in one of the player's files or folders.
bool in_personal_scope(const fs::path& relative) {
  if (relative.empty()) return false;
  const std::string first = relative.begin()->string();
  return std::ranges::find(kPersonalFiles, first) != std::end(kPersonalFiles) ||
         std::ranges::find(kPersonalFolders, first) != std::end(kPersonalFolders);
}

bool is_our_temporary(std::string_view name) {
  return util::is_atomic_temporary_name(name) || net::is_transfer_temporary(name) || name.ends_with(kDownloadSuffix);
}

// Whether the regular file `file` (`st`), at `relative` in the game folder or moved from there by
// the pack's removal, is the player's since the backup: neither the backed-up file nor the pack's
// own from this run. Where the backup holds nothing, the pack's own paths and temporaries of ours
// are no file of the player's.
Result<bool> changed_since_backup(const PackActsLog& log, const fs::path& relative, const fs::path& file,
                                  const struct stat& st) {
  const std::string path = relative.generic_string();
  if (auto wrote = log.written.find(path); wrote != log.written.end() && wrote->second == identity_of(st)) return false;
  const fs::path kept = log.backup / relative;
  struct stat held {};
  if (::lstat(kept.c_str(), &held) == 0 && S_ISREG(held.st_mode)) {
    PELLUX_TRY(bool same, holds_already(kept, file));
    return !same;
  }
  if (is_personal_file(relative)) return true;
  return !is_our_temporary(relative.filename().string()) && !log.pack_keys.contains(normalize_pack_path(path));
}

// Names the folder where the pack's work keeps files in the notes, once, before the first file
// stays there.
Status note_aside(PackActsLog& log, const fs::path& folder) {
  if (log.noted.contains("a")) return {};
  PELLUX_CHECK(append_note(log.backup, "a", folder.filename().string()));
  log.noted.insert("a");
  return {};
}

// Before the pack acts at `relative`: a regular file there that is the player's and no longer the
// backed-up one (nor the pack's own from this run) goes aside. Files the backup never held and
// that are not the player's (the pack's own paths, temporaries of ours) stay for the act.
Status keep_what_changed(PackActsLog& log, const fs::path& relative) {
  const fs::path place = log.game_dir / relative;
  struct stat st {};
  if (::lstat(place.c_str(), &st) != 0) {
    return util::no_regular_file(errno) ? Status{} : Status(file_failure(relative, util::io_error(errno)));
  }
  if (!S_ISREG(st.st_mode)) return {};  // a link is replaced, not what it names; a folder is not a write
  auto changed = changed_since_backup(log, relative, place, st);
  if (!changed) return file_failure(relative, changed.error_value());
  if (!*changed) return {};
  PELLUX_TRY(fs::path folder, aside_folder(log.aside, log.backup));
  PELLUX_CHECK(note_aside(log, folder));
  Status moved = move_aside(folder, place, relative, kDuringSyncName);
  if (!moved) return file_failure(relative, moved.error_value());
  log_line("Changé pendant la synchronisation avant l'acte du pack, gardé dans " + folder.string() + ": " +
           relative.generic_string());
  return {};
}

// Our own temporary files (a write cut by a kill) are no file of the player's: they go before a
// folder is moved aside, so none is left there should the judgement of what was moved be cut too.
// Only files: a folder named like one is the player's (saves.pellux-download/), and is judged.
void drop_our_temporary_files(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!is_our_temporary(it->path().filename().string())) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

// `path` under a name of ours in its own folder (".{name}.pellux-retrait-{hex}"): what a removal
// is about to remove or judge, on the same file system.
fs::path removal_name(const fs::path& path) {
  return path.parent_path() / ("." + path.filename().string() + std::string(kRemovalMark) + util::random_hex(6));
}

bool is_removal_name(std::string_view name) {
  return util::is_temporary_sibling(name, kRemovalMark, 12,
                                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Renames `from` to a fresh name of ours, never over anything; errno says why not.
bool rename_to_ours(const fs::path& from, const fs::path& ours) {
  errno = rename_unless_taken(from, ours);
  return errno == 0;
}

// Removes the entry judged at `at` (`judged`, as it was then) and nothing else: it is renamed to a
// name of ours first, so a file renamed over its name meanwhile (a writer whose working folder is
// in there) is never what goes; what was renamed goes only when it is the judged one, else it takes
// its name back (a fresh one if that is taken) and is answered, to keep. An entry that cannot be
// renamed stays, and is no error: a removal that fails is not one.
std::optional<fs::path> remove_judged(const fs::path& at, const struct stat& judged) {
  checkpoint("removal-judged");
  const fs::path ours = removal_name(at);
  if (!rename_to_ours(at, ours)) return std::nullopt;
  struct stat st {};
  if (::lstat(ours.c_str(), &st) == 0 && identity_of(st) == identity_of(judged) &&
      (st.st_mode & S_IFMT) == (judged.st_mode & S_IFMT)) {
    ::unlink(ours.c_str());
    return std::nullopt;
  }
  auto back = rename_keeping(ours, at, kDuringSyncName);
  return back ? *back : ours;
}

// Where a removal keeps the player's files it judged: where they are (moved whole into the aside
// folder, or in place where the path could not be moved at all), or moved into the aside folder
// from the name of ours they were judged under.
enum class Kept { Stays, ToAside, InPlace };

struct Judgement {
  PackActsLog& log;
  const fs::path& folder;  // the aside folder
  Kept kept;
};

// Moves a kept file from the name of ours the removal judged it under into the aside folder, a copy
// where that is another file system: the copy is made from a name of ours that nobody else writes,
// and only that name goes after it.
Status move_kept(const fs::path& folder, const fs::path& at, const fs::path& relative) {
  const fs::path to = folder / relative;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return util::io_error(ec);
  auto moved = rename_keeping(at, to, kDuringSyncName);
  if (moved || errno != EXDEV) return moved ? Status{} : Status(moved.error_value());
  const fs::path ours = removal_name(at);
  if (!rename_to_ours(at, ours)) return util::io_error(errno);
  Status copied = copy_keeping(ours, to, kDuringSyncName);
  if (!copied) {
    (void)rename_keeping(ours, at, kDuringSyncName);
    return copied;
  }
  ::unlink(ours.c_str());
  return {};
}

Status keep_judged(Judgement& j, const fs::path& at, const fs::path& relative) {
  if (j.kept == Kept::InPlace) {
    log_line("Changé pendant la synchronisation dans un dossier que le pack supprime, laissé en place: " +
             relative.generic_string());
    return {};
  }
  PELLUX_CHECK(note_aside(j.log, j.folder));
  if (j.kept == Kept::ToAside) {
    Status moved = move_kept(j.folder, at, relative);
    if (!moved) return file_failure(relative, moved.error_value());
  }
  log_line("Changé pendant la synchronisation dans un dossier que le pack supprime, gardé dans " +
           j.folder.string() + ": " + relative.generic_string());
  return {};
}

// Judges what the pack's removal took at `at` (at `relative` in the game folder before), one folder
// at a time: the backed-up files, the pack's own and what is no regular file go; the player's files
// changed or added since the backup are kept, with the folders that hold them. A file that cannot
// be judged, or a folder that cannot be read, stays. A failure to name the aside folder in the
// notes, or to keep a file, ends the walk, what is left of it staying where it is.
Status judge_removed(Judgement& j, const fs::path& at, const fs::path& relative) {
  struct stat st {};
  if (::lstat(at.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (is_removal_name(name)) continue;  // one of ours in flight
      PELLUX_CHECK(judge_removed(j, it->path(), relative / name));
    }
    ::rmdir(at.c_str());  // kept only while it holds what stays
    return {};
  }
  if (S_ISREG(st.st_mode)) {
    auto changed = changed_since_backup(j.log, relative, at, st);
    if (!changed || *changed) return keep_judged(j, at, relative);
  }
  if (auto unjudged = remove_judged(at, st)) return keep_judged(j, *unjudged, relative);
  return {};
}

// A removal of ours cut by a kill left what it was judging under a name of ours (a folder moved in
// its own parent, a file about to go): it is the player's until judged, so it takes its name back
// (a fresh one if that is taken) before anything else reads the game folder. Looks at the game
// folder's top and at any depth of the personal folders, never through a link.
void take_names_back(const fs::path& game_dir) {
  std::vector<fs::path> stack{game_dir};
  while (!stack.empty()) {
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    std::vector<fs::path> ours;
    std::error_code ec;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (is_removal_name(name)) {
        ours.push_back(it->path());
      } else if (current != game_dir || in_personal_scope(name)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) stack.push_back(it->path());
      }
    }
    for (const fs::path& path : ours) {
      const std::string name = path.filename().string();
      const fs::path plain = current / name.substr(1, name.size() - 1 - kRemovalMark.size() - 12);
      auto back = rename_keeping(path, plain, kDuringSyncName);
      struct stat st {};
      if (back && ::lstat(back->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) stack.push_back(*back);
    }
  }
}

// Drops the empty folders from `from` up to the aside folder itself, so a removal that kept
// nothing leaves no folder behind.
void drop_empty_up_to(const fs::path& folder, fs::path from) {
  for (; from != folder.parent_path() && !from.empty(); from = from.parent_path()) {
    if (::rmdir(from.c_str()) != 0) return;
  }
}

// Notes `kind` (and its fields) for `relative` once, when the backup holds something there.
Result<bool> note_once(PackActsLog& log, const fs::path& relative, const std::string& kind, const std::string& line) {
  struct stat st {};
  if (::lstat((log.backup / relative).c_str(), &st) != 0) return false;  // nothing of the backup's there
  if (!log.noted.insert(kind + " " + relative.generic_string()).second) return true;
  PELLUX_CHECK(append_note(log.backup, line, relative.generic_string()));
  return true;
}

// One restore's state: the backup's notes, and the folder where what is not put back goes.
struct Restore {
  const fs::path& game_dir;
  const fs::path& backup;
  std::optional<PackActs> acts;   // none: a backup from before the notes, or notes not usable
  std::optional<fs::path> aside;  // the pack's work's, else made for the first file that goes there
};

// Puts one backed-up file back at `place` (its name in the game folder, or the file a player's
// link there names) where the pack's work replaced or removed it. A file someone else changed,
// added or removed during the sync stays as they left it, the backup's copy kept aside. A file
// that appears at a place judged empty before the put-back is judged in turn, never replaced.
Status restore_file(Restore& restore, const fs::path& relative, const fs::path& place) {
  const fs::path kept = restore.backup / relative;
  if (restore.acts) {
    // A put-back cut between its swap and letting go of what came out left the pack's file here,
    // the player's back in its place.
    struct stat st {};
    if (::lstat(kept.c_str(), &st) == 0 && S_ISREG(st.st_mode) && pack_wrote(*restore.acts, relative, st)) {
      ::unlink(kept.c_str());
      return {};
    }
  }
  for (;;) {
    auto same = holds_already(kept, place);
    if (!same) return file_failure(relative, same.error_value());
    if (*same) return {};
    bool packs_file = false;  // judged to hold the pack's file, which the put-back replaces
    if (!restore.acts) {
      // What the pack did is unknown: the player's copy goes back, and what it replaces (unless a
      // folder, which stays and fails the restore) is kept.
      struct stat st {};
      if (::lstat(place.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return file_failure(relative, util::io_error(EISDIR));
        PELLUX_TRY(fs::path folder, aside_folder(restore.aside, restore.backup));
        Status moved = move_aside(folder, place, fs::path(kReplacedFolderName) / relative, kReplacedFolderName);
        if (!moved) return file_failure(relative, moved.error_value());
        log_line("Remplacé par la copie de " + restore.backup.string() + ", gardé dans " + folder.string() + ": " +
                 relative.generic_string());
      }
    } else {
      auto left = as_the_pack_left(*restore.acts, restore.game_dir, relative);
      if (!left) return file_failure(relative, left.error_value());
      if (*left == PackLeft::Changed) {
        PELLUX_TRY(fs::path folder, aside_folder(restore.aside, restore.backup));
        Status moved = move_aside(folder, kept, relative, kBeforeSyncName);
        if (!moved) return file_failure(relative, moved.error_value());
        log_line("Changé pendant la synchronisation, laissé tel quel; copie d'avant gardée dans " + folder.string() +
                 ": " + relative.generic_string());
        return {};
      }
      packs_file = *left == PackLeft::PacksFile;
    }
    PELLUX_CHECK(make_folder(place.parent_path(), relative.parent_path()));
    checkpoint("put-back");
    const std::function<bool(const struct stat&)> packs = [&](const struct stat& st) {
      return S_ISREG(st.st_mode) && pack_wrote(*restore.acts, relative, st);
    };
    PELLUX_TRY(bool put, put_back(kept, place, relative, packs_file ? &packs : nullptr));
    if (put) return {};
  }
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
  PELLUX_CHECK(write_backup_file(backup, kPersonalBackupStartedName));
  for (std::string_view name : kPersonalFiles) {
    if (fs::is_regular_file(fs::status(game_dir / name, ec))) {
      PELLUX_CHECK(keep_file(game_dir / name, backup / name, name));
    }
  }
  for (std::string_view folder : kPersonalFolders) PELLUX_CHECK(back_up_folder(game_dir, folder, backup, pack_keys));
  // The pack's work notes its acts here (none yet).
  PELLUX_CHECK(write_backup_file(backup, kPackActsName));
  // Every name of the backup is on the disk before the marker that vouches for them.
  PELLUX_CHECK(sync_file_system(backup));
  PELLUX_CHECK(write_backup_file(backup, kPersonalBackupMarkerName));
  return backup;
}

Result<bool> note_pack_write(PackActsLog& log, const fs::path& target, const struct stat& file) {
  const fs::path relative = target.lexically_relative(log.game_dir);
  std::lock_guard lock(log.mutex);
  struct stat held {};
  const bool backed_up = ::lstat((log.backup / relative).c_str(), &held) == 0;
  // The pack's earlier file there is noted; the restore replaces whichever of its files stands.
  if (backed_up && log.noted.contains("w " + relative.generic_string())) return false;
  // Noted before the player's file there goes aside: a kill before the rename leaves the place
  // empty with the act noted, and the restore puts the backed-up file back.
  const PackFileIdentity id = identity_of(file);
  PELLUX_CHECK(note_once(log, relative, "w",
                         "w " + std::to_string(id.dev) + " " + std::to_string(id.ino) + " " + std::to_string(id.size) +
                             " " + std::to_string(id.mtime_ns)));
  if (backed_up || is_personal_file(relative)) PELLUX_CHECK(keep_what_changed(log, relative));
  if (in_personal_scope(relative)) log.written[relative.generic_string()] = id;
  return true;
}

Status remove_for_pack(PackActsLog& log, const fs::path& target) {
  const fs::path relative = target.lexically_relative(log.game_dir);
  std::lock_guard lock(log.mutex);
  // Noted before anything moves: a kill once the path is out reads as the pack's removal, and the
  // backed-up files go back.
  PELLUX_TRY(bool noted, note_once(log, relative, "r", "r"));
  (void)noted;
  // Every time, though noted once: what someone put there since an earlier removal is theirs too.
  struct stat st {};
  if (!in_personal_scope(relative) || ::lstat(target.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    (void)util::remove_tree(target);  // nothing of the player's to keep: a link goes as a link
    return {};
  }
  if (S_ISDIR(st.st_mode)) drop_our_temporary_files(target);
  PELLUX_TRY(fs::path folder, aside_folder(log.aside, log.backup));
  std::error_code ec;
  fs::create_directories((folder / relative).parent_path(), ec);
  std::optional<fs::path> moved;
  if (!ec && refused_moves < 1) {
    if (auto renamed = rename_keeping(target, folder / relative, kDuringSyncName)) moved = *renamed;
  }
  if (moved) {
    Judgement judgement{log, folder, Kept::Stays};
    Status judged = judge_removed(judgement, *moved, relative);
    drop_empty_up_to(folder, moved->parent_path());
    return judged;
  }
  drop_empty_up_to(folder, (folder / relative).parent_path());
  // Not movable whole out of its file system (a mount at or above it inside the game folder): moved
  // to a name of ours in its own parent instead, so a save made meanwhile still lands in a fresh
  // folder or fails, and judged there, what stays moved (or copied) aside; what is still there after
  // takes its place back.
  const fs::path staged = removal_name(target);
  if (refused_moves < 2 && rename_to_ours(target, staged)) {
    Judgement judgement{log, folder, Kept::ToAside};
    Status judged = judge_removed(judgement, staged, relative);
    if (::lstat(staged.c_str(), &st) == 0) (void)rename_keeping(staged, target, kDuringSyncName);
    drop_empty_up_to(folder, (folder / relative).parent_path());
    return judged;
  }
  // The path is itself a mount point: only what is judged goes, and the rest stays where it is.
  Judgement judgement{log, folder, Kept::InPlace};
  Status judged = judge_removed(judgement, target, relative);
  drop_empty_up_to(folder, (folder / relative).parent_path());
  return judged;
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
  // What a removal cut by a kill was judging is the player's until judged: it takes its name back
  // before anything here is judged.
  take_names_back(game_dir);
  Restore restore{game_dir, *backup_dir, read_pack_acts(*backup_dir), std::nullopt};
  if (restore.acts && !restore.acts->aside.empty()) {
    // The folder the pack's work kept files in takes the restore's too.
    const fs::path named(restore.acts->aside);
    const fs::path folder = backup_dir->parent_path() / named;
    std::error_code ec;
    if (named.filename() == named && restore.acts->aside.starts_with(kOlderBackupPrefix) &&
        fs::is_directory(fs::symlink_status(folder, ec))) {
      restore.aside = folder;
    }
  }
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

Status restore_personal_files_or_keep_aside(const fs::path& game_dir, const std::optional<fs::path>& backup_dir) {
  Status restored = restore_personal_files(game_dir, backup_dir);
  if (restored || !backup_dir) return restored;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(*backup_dir, ec))) {
    (void)keep_aside(*backup_dir, "Restauration échouée, sauvegarde des fichiers personnels gardée dans");
  }
  return restored;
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
void set_rename_flags_refused(bool refused) { rename_flags_refused = refused; }
void set_removal_moves_refused(int moves) { refused_moves = moves; }
void set_checkpoint(std::function<void(std::string_view point)> hook) { checkpoint_hook() = std::move(hook); }
}  // namespace testing

}  // namespace pellux::server_profiles
