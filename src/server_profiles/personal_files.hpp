#pragma once
// The player's own options and packs kept safe across a server-profile sync: linked (else copied)
// into `.pellux-personal-backup` beside the game folder before the pack work, renamed back after
// it where the pack's own work replaced or removed them. What anyone else changed meanwhile stays
// as they left it, the backup's copy kept aside. Symbolic links inside the packs folders are never
// followed; only regular files are kept. No file is ever cut: a link or a rename happens whole, a
// copy is written beside its place and renamed in; a backup counts only once its marker is there,
// written last after every name reached the disk.
#include <sys/stat.h>

#include <filesystem>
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
// or the next run's after a crash, knows what the pack replaced. A complete backup without it was
// left by a launcher from before it.
inline constexpr std::string_view kPackActsName = ".pellux-pack-acts";
// Such a backup is kept aside under this name and a random suffix, beside the game folder, and
// never deleted; the game's files its restore replaces are kept in it under kReplacedFolderName.
// The copies a restore does not put back (the player changed the file during the sync), and
// anything else found at the backup's place, go to such a folder too: all of it is the player's
// older files, never deleted by the launcher.
inline constexpr std::string_view kOlderBackupPrefix = "fichiers-personnels-anciens-";
inline constexpr std::string_view kReplacedFolderName = "avant-restauration";

// The backup folder of a game folder, or "Dossier instance invalide.".
Result<std::filesystem::path> personal_backup_dir(const std::filesystem::path& game_dir);

// Keeps options.txt, optionsof.txt and the files of resourcepacks and shaderpacks whose pack
// path key is not in `pack_keys`. A complete backup still there from an interrupted sync is first
// restored, so the player's only copy is never deleted; an incomplete one (the originals were not
// touched yet) is removed. Answers the backup folder.
Result<std::filesystem::path> backup_personal_files(const std::filesystem::path& game_dir,
                                                    const std::set<std::string>& pack_keys);

// Notes in the backup that the pack's work is about to rename `file` (the metadata of its own
// verified file) over `target` in the game folder, or to remove `target` with all below it. Only
// a path the backup holds something at is noted. A failure names the backup's note: the pack
// must then not act.
Status note_pack_write(const std::filesystem::path& backup, const std::filesystem::path& game_dir,
                       const std::filesystem::path& target, const struct stat& file);
Status note_pack_removal(const std::filesystem::path& backup, const std::filesystem::path& game_dir,
                         const std::filesystem::path& target);

// Puts a complete backup back over the game folder, then deletes it. A file the game folder still
// holds unchanged stays; one the pack's noted work replaced or removed, and that is still as the
// pack left it, is renamed back, so no room for a second copy is needed. A file someone else
// changed, added or removed during the sync is left as they left it, and the backup's copy goes
// to a kOlderBackupPrefix folder beside the game folder (on standard error). A backup from before
// the notes puts back every file that differs, the game's file it replaces kept in such a folder
// under kReplacedFolderName. One of ours cut short is only deleted. An older launcher's backup is
// kept aside and only its whole copies go back (each step on standard error); a file or link in
// the backup's place is kept aside too. A failure keeps the backup folder and names the file or
// folder; a backup folder that is gone is such a failure.
Status restore_personal_files(const std::filesystem::path& game_dir,
                              const std::optional<std::filesystem::path>& backup_dir);

// Copies the regular files and folders of `source` onto `destination`, replacing files, never
// deleting; links and special files are skipped. A missing source copies nothing.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

namespace testing {
// Test seam: links and renames between the backup and the game folder refused as across file
// systems, so every file goes through a copy.
void set_links_refused(bool refused);
}  // namespace testing

}  // namespace pellux::server_profiles
