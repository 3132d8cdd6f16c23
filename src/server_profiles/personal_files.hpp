#pragma once
// The player's own options and packs kept safe across a server-profile sync: linked (else copied)
// into `.pellux-personal-backup` beside the game folder before the pack work, renamed back after
// it where the pack's own work replaced or removed them. What anyone else changed meanwhile stays
// as they left it, the backup's copy kept aside. Symbolic links inside the packs folders are never
// followed; only regular files are kept. No file is ever cut: a link or a rename happens whole, a
// copy is written beside its place and renamed in; a backup counts only once its marker is there,
// written last after every name reached the disk.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::server_profiles {

inline constexpr std::string_view kPersonalBackupFolderName = ".pellux-personal-backup";
// In the backup folder: present only when every copy of the backup is complete.
inline constexpr std::string_view kPersonalBackupMarkerName = ".pellux-backup-complete";
// In the backup folder, written before its first copy: a backup with neither marker was left by
// a launcher from before the markers, which copied in place.
inline constexpr std::string_view kPersonalBackupStartedName = ".pellux-backup-started";
// In the backup folder, written with it: one line for each act of the pack's work on a path the
// backup holds, written before the act (the file it renames there, or a removal), so the restore,
// or the next run's after a crash, knows what the pack replaced; and one naming the folder where
// the pack's work kept files aside, if any. A complete backup without it was left by a launcher
// from before it.
inline constexpr std::string_view kPackActsName = ".pellux-pack-acts";
// Such a backup is kept aside under this name and a random suffix, beside the game folder, and
// never deleted; the game's files its restore replaces are kept in it under kReplacedFolderName.
// The copies a restore does not put back (the player changed the file during the sync), and
// anything else found at the backup's place, go to such a folder too: all of it is the player's
// older files, never deleted by the launcher.
inline constexpr std::string_view kOlderBackupPrefix = "fichiers-personnels-anciens-";
inline constexpr std::string_view kReplacedFolderName = "avant-restauration";
// A copy that finds its name taken in such a folder says what it is before its extension
// ("options.avant-synchronisation.txt"): the player's file from before the sync, or one written
// during it.
inline constexpr std::string_view kBeforeSyncName = "avant-synchronisation";
inline constexpr std::string_view kDuringSyncName = "pendant-synchronisation";

// The backup folder of a game folder, or "Dossier instance invalide.".
Result<std::filesystem::path> personal_backup_dir(const std::filesystem::path& game_dir);

// Keeps options.txt, optionsof.txt and the files of resourcepacks and shaderpacks whose pack
// path key is not in `pack_keys`. A complete backup still there from an interrupted sync is first
// restored, so the player's only copy is never deleted; an incomplete one (the originals were not
// touched yet) is removed. Answers the backup folder.
Result<std::filesystem::path> backup_personal_files(const std::filesystem::path& game_dir,
                                                    const std::set<std::string>& pack_keys);

// A file as the pack's work left it: a rename keeps all four.
struct PackFileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const PackFileIdentity&) const = default;
};

// One sync's record of the pack's acts on the game folder while its backup stands. Each path the
// backup holds is noted in the backup once per kind of act, whatever the manifest repeats, so the
// notes stay bounded by what the backup holds. The file tasks note side by side.
struct PackActsLog {
  std::filesystem::path backup;
  std::filesystem::path game_dir;
  std::set<std::string> pack_keys;  // the pack's own paths, never taken for the player's
  std::mutex mutex;
  std::set<std::string> noted;                        // kind and relative path of each note
  std::map<std::string, PackFileIdentity> written;    // the pack's last file at each personal path
  std::optional<std::filesystem::path> aside;         // made for the first file kept or path moved aside
};

// Before the pack's work renames `file` (the metadata of its own verified file) over `target` in
// the game folder: the act is noted when the backup holds the path, then a file there that is
// someone else's since the backup (neither the backed-up file nor the pack's) goes to a
// kOlderBackupPrefix folder. Answers false when the pack already wrote that path of the backup's
// in this run: the restore puts the player's file back over it anyway, so the new file is not
// renamed in. A failure names the notes, the file or the folder: the pack must then not act.
Result<bool> note_pack_write(PackActsLog& log, const std::filesystem::path& target, const struct stat& file);
// The pack's work removes `target` with all below it. The act is noted first; a path of the
// player's is then renamed whole out of the game folder, into a kOlderBackupPrefix folder, so a
// write made meanwhile lands in a fresh folder (or fails) and is never in what goes. What was moved
// is then judged a folder at a time: the backed-up files and the pack's own go, every file of the
// player's that is not the backed-up one (changed or added since the backup) stays there. Where the
// path cannot leave its file system (a mount at or above it), it moves to a name of ours in its own
// parent instead and is judged there, what stays going aside (a copy across file systems) and
// anything left taking its place back; a mount point itself is judged in place, only what is judged
// going. An entry goes only as the one judged: renamed to a name of ours first, never over
// anything, and kept when it is another. A failure to note or to keep a file means the pack did not
// act; a removal that fails is not one.
Status remove_for_pack(PackActsLog& log, const std::filesystem::path& target);

// Puts a complete backup back over the game folder, then deletes it. A file the game folder still
// holds unchanged stays; one the pack's noted work replaced or removed, and that is still as the
// pack left it, is renamed back, so no room for a second copy is needed; what appears at a place
// judged empty before the file is back there is never replaced, but judged in turn. A file
// someone else changed, added or removed during the sync is left as they left it, and the backup's copy goes
// to a kOlderBackupPrefix folder beside the game folder (on standard error), the one the pack's
// work kept files in if any. A backup from before the notes, or whose notes cannot be read, are
// too large or are corrupt, puts back every file that differs, the game's file it replaces kept
// in such a folder under kReplacedFolderName. One of ours cut short is only deleted. An older
// launcher's backup is kept aside and only its whole copies go back (each step on standard
// error); a file or link in the backup's place is kept aside too. A failure keeps the backup
// folder and names the file or folder; a backup folder that is gone is such a failure.
Status restore_personal_files(const std::filesystem::path& game_dir,
                              const std::optional<std::filesystem::path>& backup_dir);

// The restore as a sync runs it: when it fails, what is left of the backup is renamed to a
// kOlderBackupPrefix folder, where the player finds it, rather than left hidden for a next sync
// that the same failure would stop too. The failure is still answered.
Status restore_personal_files_or_keep_aside(const std::filesystem::path& game_dir,
                                            const std::optional<std::filesystem::path>& backup_dir);

// Copies the regular files and folders of `source` onto `destination`, replacing files, never
// deleting; links and special files are skipped. A missing source copies nothing.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

namespace testing {
// Test seam: links and renames between the backup and the game folder refused as across file
// systems, so every file goes through a copy.
void set_links_refused(bool refused);
// Test seam: the put-back's renames refused a flag, as a file system without RENAME_NOREPLACE does.
void set_rename_flags_refused(bool refused);
// Test seam: the first `moves` of a removal's moves (the path into the aside folder, then to a name
// of ours in its own parent) refused as for a path on a mount point. 0 by default.
void set_removal_moves_refused(int moves);
// Test seam: called on the acting thread at named points of the work on the player's files (the
// work waits while it runs), so that a test can act as the player right there. None by default.
void set_checkpoint(std::function<void(std::string_view point)> hook);
}  // namespace testing

}  // namespace pellux::server_profiles
