#include "server_profiles/sync.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "net/download.hpp"
#include "net/http.hpp"
#include "records/server_profile.hpp"
#include "server_profiles/binding.hpp"
#include "server_profiles/catalog.hpp"
#include "server_profiles/error_texts.hpp"
#include "server_profiles/pack_file.hpp"
#include "server_profiles/pack_paths.hpp"
#include "server_profiles/personal_files.hpp"
#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "util/file_lock.hpp"
#include "util/io_error.hpp"
#include "util/keyed_mutexes.hpp"

namespace pellux::server_profiles {
namespace fs = std::filesystem;
namespace {

// Runs of one profile would share its instance and backup folder: they go one at a time.
std::shared_ptr<std::mutex> profile_lock(std::string_view profile_id) {
  static util::KeyedMutexes locks;
  return locks.get(profile_id);
}

// Says once per run that it waits for another run, of this process or another.
struct WaitNotice {
  const jobs::Job& job;
  bool told = false;
  void operator()() {
    if (!told) job.progress({"server-pack", 0, 1, "En attente d'une autre synchronisation en cours…"});
    told = true;
  }
};

// Locks across processes (a second launcher, pellux-invoke) are taken on the folders themselves,
// so no file placed there can keep a run out: the instance folder for a run's whole length, the
// data folder while a run finds or makes its profile's instance, so two processes never make one
// each. A run that waits says so.
Result<util::UniqueFd> lock_folder(const fs::path& dir, std::string_view what, const jobs::Job& job,
                                   WaitNotice& waiting) {
  auto held = util::lock_folder_across_processes(
      dir, [&job] { return job.check_stop(); }, [&waiting] { waiting(); });
  if (!held && held.kind() != ErrorKind::Cancelled) {
    return fail(held.kind(), "Impossible de verrouiller " + std::string(what) + " " + dir.string() + ": " + held.error());
  }
  return held;
}

// The profile's instance, found or made for it.
Result<records::MinecraftInstance> bound_instance(const records::ServerProfile& profile, const jobs::Job& job,
                                                 WaitNotice& waiting) {
  PELLUX_TRY(fs::path data, storage::ensure_data_dir());
  PELLUX_TRY(util::UniqueFd held, lock_folder(data, "le dossier", job, waiting));
  PELLUX_TRY(auto found, find_instance_for_profile(profile.id));
  if (found) return std::move(*found);
  return create_instance_for_profile(profile);
}

// The manifest's lists come folded by place as they are read: a manifest that repeats a place
// costs no more than one that names it once, up to the reply ceiling.
Result<FoldedPackManifest> fetch_manifest(const std::string& url, const std::stop_token& stop) {
  net::Request request;
  request.url = url;
  request.stop = stop;
  PELLUX_TRY(net::Response response, net::send_bounded(request, net::kServiceReplyCeiling));
  if (!response.success()) return fail("Manifest du pack HTTP " + net::status_text(response.status));
  auto manifest = records::visit_server_pack_manifest<FilesByPlace, RemovalsByPlace>(response.body);
  if (!manifest) return fail("Manifest pack invalide: " + manifest.error());
  return manifest;
}

// One pack file with where it lands and its temporary sibling.
struct PlannedFile {
  const records::ServerPackFile* entry;
  std::optional<fs::path> target;  // none: the guard refuses the path (the run reports it)
  fs::path temp;
};

// Entries whose temporary files meet go in one group, run in turn in manifest order; groups run
// side by side. A temporary name that is another entry's target gets a further suffix. (Entries
// of one target were already folded into one as the manifest was read.)
std::vector<std::vector<PlannedFile>> plan_pack_files(const fs::path& game_dir,
                                                      const std::vector<records::ServerPackFile>& files) {
  std::vector<PlannedFile> planned;
  std::set<fs::path> targets;
  for (const auto& entry : files) {
    auto target = pack_target(game_dir, entry.path);
    planned.push_back({&entry, target ? std::optional(*target) : std::nullopt, {}});
    if (target) targets.insert(*target);
  }
  std::vector<std::size_t> parent(planned.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::map<fs::path, std::size_t> owner;
  auto claim = [&](const fs::path& path, std::size_t i) {
    auto [it, fresh] = owner.emplace(path, i);
    if (!fresh) parent[root(i)] = root(it->second);
  };
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (!planned[i].target) continue;
    fs::path temp = pack_download_path(*planned[i].target);
    while (targets.contains(temp)) temp += std::string(kDownloadSuffix);
    planned[i].temp = temp;
    claim(*planned[i].target, i);
    claim(temp, i);
  }
  std::vector<std::vector<PlannedFile>> groups;
  std::map<std::size_t, std::size_t> group_of_root;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    auto [it, fresh] = group_of_root.emplace(root(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(planned[i]);
  }
  return groups;
}

// Every file runs to its end; the answer is the first failure in the order the files ended.
Status sync_pack_files(const fs::path& game_dir, const std::vector<records::ServerPackFile>& files,
                       const jobs::Job& job, PackProgress& progress, const BeforeReplace& before_replace) {
  auto groups = plan_pack_files(game_dir, files);
  std::atomic<std::size_t> next{0};
  std::mutex failures_mutex;
  std::vector<Error> failures;
  auto worker = [&] {
    for (std::size_t g = next++; g < groups.size(); g = next++) {
      for (const PlannedFile& file : groups[g]) {
        Status done = job.check_stop();
        if (done) done = sync_server_pack_file(game_dir, *file.entry, job, progress, file.temp, before_replace);
        if (!done) {
          std::lock_guard lock(failures_mutex);
          failures.push_back(std::move(done).take_error());
        }
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < std::min(kPackFilesInFlight, groups.size()); ++i) workers.emplace_back(worker);
  }
  if (!failures.empty()) return failures.front();
  return {};
}

// Deletes what `mods` holds beyond the pack: a file (or link, removed as a link) stays only when
// its exact relative path is one the pack names. No file of `mods` is the player's to keep, so
// these removals need no note in the backup.
Status sweep_extra_mods(const fs::path& game_dir, const std::set<std::string>& pack_paths) {
  std::error_code ec;
  fs::path mods = game_dir / "mods";
  if (!fs::is_directory(fs::symlink_status(mods, ec))) return {};
  fs::directory_iterator it(mods, ec);
  if (ec) return util::io_error(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (ec) return util::io_error(ec);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    std::string relative = it->path().lexically_relative(game_dir).generic_string();
    if (pack_paths.contains(relative)) continue;
    std::error_code removed;
    fs::remove(it->path(), removed);
    if (removed) return fail(err_unauthorized_mod_delete(it->path().string(), util::io_error_text(removed)));
  }
  if (ec) return util::io_error(ec);
  return {};
}

// The manifest's remove list, in order, after the files; a deletion that fails is not an error.
// While a backup stands, each removal goes through its log, which keeps the player's files.
Status remove_listed(const fs::path& game_dir, const std::vector<std::string>& remove, const jobs::Job& job,
                     PackProgress& progress, PackActsLog* log) {
  for (const std::string& entry : remove) {
    PELLUX_CHECK(job.check_stop());
    PELLUX_TRY(fs::path target, pack_target(game_dir, entry));
    if (log) {
      PELLUX_CHECK(remove_for_pack(*log, target));
    } else {
      std::error_code ec;
      if (fs::is_directory(fs::symlink_status(target, ec))) {
        fs::remove_all(target, ec);
      } else {
        fs::remove(target, ec);
      }
    }
    report_pack_step(job, progress, "Suppression " + entry);
  }
  return {};
}

// Steps past the manifest: backup, sweep, files, removals and restore. Any failure after the
// backup puts the player's files back before it is answered; a restore that fails keeps them
// aside where the player finds them.
Status apply_manifest(const records::ServerProfile& profile, const records::MinecraftInstance& instance,
                      const fs::path& game_dir, FoldedPackManifest manifest, const jobs::Job& job) {
  // Optional entries were dropped as the manifest was read.
  std::vector<records::ServerPackFile> files = std::move(manifest.files.entries);
  const std::vector<std::string> remove =
      manifest.remove ? std::move(manifest.remove->entries) : std::vector<std::string>{};
  // Each place counts once, as it is worked on once.
  PackProgress progress;
  progress.total = std::max<std::uint64_t>(1, files.size() + remove.size());

  std::set<std::string> keys;
  std::set<std::string> exact_paths;
  auto add_path = [&](const std::string& path) {
    keys.insert(normalize_pack_path(path));
    if (auto relative = pack_target(game_dir, path)) exact_paths.insert(relative->lexically_relative(game_dir).generic_string());
  };
  for (const auto& file : files) add_path(file.path);
  for (const auto& entry : remove) add_path(entry);

  std::optional<fs::path> backup;
  if (instance.preservePersonalFiles) {
    PELLUX_TRY(backup, backup_personal_files(game_dir, keys));
  }
  // The restore puts back only what the pack's own work replaced: each of its acts on a path of
  // the backup's is noted there before it happens, and what someone else wrote there goes aside.
  std::unique_ptr<PackActsLog> log;
  BeforeReplace note_write;
  if (backup) {
    log = std::make_unique<PackActsLog>();
    log->backup = *backup;
    log->game_dir = game_dir;
    log->pack_keys = std::move(keys);
    note_write = [&log](const fs::path& target, const struct stat& file) {
      return note_pack_write(*log, target, file);
    };
  }
  auto pack_work = [&]() -> Status {
    if (!profile.allowExtraMods.value_or(false)) PELLUX_CHECK(sweep_extra_mods(game_dir, exact_paths));
    PELLUX_CHECK(sync_pack_files(game_dir, files, job, progress, note_write));
    return remove_listed(game_dir, remove, job, progress, log.get());
  };
  Status worked = pack_work();
  Status restored = restore_personal_files_or_keep_aside(game_dir, backup);
  if (!worked) return worked;
  return restored;
}

}  // namespace

Result<records::MinecraftInstance> run_server_profile_sync(const jobs::Job& job, std::string_view profile_id,
                                                           bool full, const InstallJob& install) {
  WaitNotice waiting{job};
  auto held = profile_lock(profile_id);
  std::unique_lock run_lock(*held, std::try_to_lock);
  if (!run_lock.owns_lock()) {
    waiting();
    run_lock.lock();
  }

  PELLUX_TRY(records::ServerProfile profile, require_server_profile_access(profile_id));
  PELLUX_TRY(records::MinecraftInstance instance, bound_instance(profile, job, waiting));
  PELLUX_TRY(fs::path game_dir, storage::instance_game_dir(instance.id));
  PELLUX_TRY(util::UniqueFd instance_lock,
             lock_folder(game_dir.parent_path(), "l'instance", job, waiting));
  // Another process's run may have changed the record while this one waited.
  PELLUX_TRY(instance, storage::get_instance(instance.id));
  PELLUX_TRY(instance, write_server_profile_marker(std::move(instance), profile, false));
  if (full) PELLUX_CHECK(install(job, instance));
  PELLUX_CHECK(job.check_stop());
  job.progress({"server-pack", 0, 1, "Vérification rapide des fichiers du Hub…"});

  // A complete backup left by an interrupted sync holds the only copy of the player's files: it
  // goes back before anything else touches the game folder. One cut short is only removed; one
  // an older launcher left, or one that cannot go back, is kept aside.
  PELLUX_TRY(fs::path leftover, personal_backup_dir(game_dir));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(leftover, ec))) {
    PELLUX_CHECK(restore_personal_files_or_keep_aside(game_dir, leftover));
  }

  if (auto manifest_url = resolve_services_url(profile)) {
    PELLUX_TRY(FoldedPackManifest manifest, fetch_manifest(*manifest_url, job.stop()));
    PELLUX_CHECK(apply_manifest(profile, instance, game_dir, std::move(manifest), job));
  }
  PELLUX_TRY(instance, write_server_profile_marker(std::move(instance), profile, true));
  job.progress({"done", 1, 1, profile.name + " est à jour"});
  return instance;
}

Result<records::MinecraftInstance> sync_server_profile_task(const jobs::Job& job,
                                                            std::string_view profile_id, const InstallJob& install) {
  return run_server_profile_sync(job, profile_id, true, install);
}

Result<records::MinecraftInstance> repair_server_profile_task(const jobs::Job& job,
                                                              std::string_view profile_id, const InstallJob& install) {
  job.progress({"repair", 0, 1, "Vérification complète du profil…"});
  return sync_server_profile_task(job, profile_id, install);
}

Result<records::LaunchResult> sync_and_launch_server_profile(const jobs::Job& job,
                                                             std::string_view profile_id,
                                                             const std::optional<std::string>& account_id,
                                                             const LaunchGame& launch) {
  PELLUX_TRY(records::MinecraftInstance instance, run_server_profile_sync(job, profile_id, false, {}));
  PELLUX_TRY(std::uint32_t pid, launch(instance, account_id));
  return records::LaunchResult{pid};
}

}  // namespace pellux::server_profiles
