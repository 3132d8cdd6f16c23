/*
 * Installs a Modrinth modpack as a new instance through a GatedRun over one shared ModpackRun. It
 * checks the project id, reads the project and its versions to pick the first matching .mrpack,
 * downloads that to a randomly named partial file in the data folder, opens it as a zip and reads
 * its index. That same step creates the instance, tries its icon and runs the caller's game and
 * loader install. It then queues one gated step per pack file and a final step that copies the
 * override folders. The finish callback closes and removes the archive before answering.
 */
#include "modrinth/modpack_install.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "modrinth/client.hpp"
#include "modrinth/pack_checks.hpp"
#include "storage/data_folder.hpp"
#include "instance_content/instance_icon.hpp"
#include "storage/instance_store.hpp"
#include "util/base64.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"
#include "util/unicode.hpp"

namespace pellux::modrinth {
namespace {

// The longest project id, in bytes, that is_valid_project_id accepts.
constexpr std::size_t kMaxProjectIdBytes = 96;
// Body limit for the icon reply, handed to modrinth_get.
constexpr std::uint64_t kMaxIconBytes = 2'500'000;
constexpr std::string_view kIndexName = "modrinth.index.json";
// Size of the stack buffer that copy_entry reads each zip entry through.
constexpr std::size_t kCopyChunk = 64 * 1024;

bool is_valid_project_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxProjectIdBytes) return false;
  // Letters, digits and "+-._" only; "/" or a space fails with "ID Modrinth invalide" before any
  // request.
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
  });
}

// The suffix test is case-sensitive, so "pack.MRPACK" is not taken.
bool ends_with_mrpack(const records::VersionFile& file) { return file.filename.ends_with(".mrpack"); }

struct ModpackRun {
  std::string project_id;
  std::optional<std::string> preferred_version;
  std::optional<std::string> preferred_loader;
  ModrinthClient client;
  records::ProjectInfo project;
  records::VersionInfo version;
  records::VersionFile archive_file;
  net::TempFile archive_file_on_disk;  // never committed: removed when the run ends
  util::UniqueZip archive;                  // closed before its file goes
  PackIndex index;
  std::string minecraft_version;
  PackLoader loader;
  records::MinecraftInstance instance;
  std::filesystem::path game_dir;
  // Counts pack files downloaded and committed; override copies and client-skipped files are not
  // counted.
  std::uint64_t written = 0;

  void release_archive() {
    archive.reset();
    archive_file_on_disk.discard();
  }
};

Error zip_error_text(zip_error_t* error) { return fail(ErrorKind::Invalid, zip_error_strerror(error)); }

// The pack's index as UTF-8 text, under its ceiling.
Result<std::string> read_index_text(zip_t* archive) {
  auto text = util::read_zip_member(archive, kIndexName, util::kPackIndexCeiling);
  // Only a missing entry gets this text. Other read errors, such as passing the ceiling, keep
  // their own kind and text.
  if (!text && text.kind() == ErrorKind::NotFound) return fail(ErrorKind::Invalid, "modrinth.index.json absent");
  if (text && !util::is_valid_utf8(*text)) return fail(ErrorKind::Invalid, std::string(util::kInvalidUtf8Text));
  return text;
}

// Copies an open entry's bytes beside `target` and renames it into place: always a regular file,
// whatever the entry's mode says.
Status copy_entry(zip_file_t* entry, const std::filesystem::path& target) {
  // The bytes go to the partial name first, so a read error never leaves a half-written file at
  // target.
  PELLUX_TRY(net::TempFile partial, net::TempFile::create(partial_path(target)));
  char buffer[kCopyChunk];
  zip_int64_t n;
  while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) {
    PELLUX_CHECK(partial.write(std::string_view(buffer, static_cast<std::size_t>(n))));
  }
  // zip_fread returns 0 at the end of the entry and a negative value on error, so only a negative
  // n fails.
  if (n < 0) return fail(ErrorKind::Io, zip_file_strerror(entry));
  return partial.commit(target);
}

}  // namespace

Status copy_pack_overrides(zip_t* archive, const std::filesystem::path& game_dir, std::string_view prefix) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // An entry's name below the prefix, "\\" read as "/"; none for entries elsewhere.
  auto name_below = [&](zip_uint64_t index) -> Result<std::optional<std::string>> {
    const char* raw = zip_get_name(archive, index, 0);
    if (raw == nullptr) return zip_error_text(zip_get_error(archive));
    std::string name(raw);
    // "overrides\config\a.txt" becomes "overrides/config/a.txt" here and then "config/a.txt" below
    // the prefix.
    std::replace(name.begin(), name.end(), '\\', '/');
    // The prefix folder's own entry, "overrides/", yields nothing, because its name is no longer
    // than the prefix.
    if (!name.starts_with(prefix) || name.size() <= prefix.size()) return std::optional<std::string>();
    return std::optional<std::string>(name.substr(prefix.size()));
  };
  // Entries that name one place ("a.txt", "./a.txt", ...) are copied once: the last one, which
  // copying each in turn would leave.
  std::unordered_map<std::string, zip_uint64_t> last_of_place;
  for (zip_int64_t i = 0; i < count; ++i) {
    PELLUX_TRY(auto name, name_below(static_cast<zip_uint64_t>(i)));
    // Later entries overwrite the map value, so with "a.txt" at 3 and "./a.txt" at 7 sharing a
    // place, only entry 7 is copied.
    if (name) last_of_place[util::relative_place(*name)] = static_cast<zip_uint64_t>(i);
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Each entry is opened before its name is looked at, so an entry that cannot be opened fails
    // the copy even outside the prefix.
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return zip_error_text(zip_get_error(archive));
    util::ScopeExit close_entry([entry] { zip_fclose(entry); });
    PELLUX_TRY(auto below, name_below(index));
    if (!below) continue;
    // The path check comes before the last-of-place test, so a rejected path fails the whole copy
    // even when a later entry names the same place.
    PELLUX_TRY(std::filesystem::path relative, check_pack_relative_path(*below));
    if (last_of_place.at(util::relative_place(*below)) != index) continue;
    const std::filesystem::path target = game_dir / relative;
    // A name ending in "/" is a folder entry: the folder is created and nothing is copied.
    if (below->ends_with('/')) {
      PELLUX_CHECK(util::create_folders(target, util::kGameFolderMode));
      continue;
    }
    PELLUX_CHECK(util::create_folders(target.parent_path(), util::kGameFolderMode));
    PELLUX_CHECK(copy_entry(entry, target));
  }
  return {};
}

void PackFilesByPlace::add(records::MrPackFile&& file) {
  // Files are keyed by their path's relative_place, so "./mods/a.jar" and "mods/a.jar" share one
  // key.
  std::string place = util::relative_place(file.path);
  LastByKey::add(std::move(place), std::move(file));
}

Result<PackIndex> read_mrpack_index(zip_t* archive) {
  PELLUX_TRY(std::string index_text, read_index_text(archive));
  auto index = records::visit_mrpack_index<PackFilesByPlace>(index_text);
  if (!index) return fail(ErrorKind::Invalid, "Index MRPACK invalide: " + index.error());
  // Any game other than "minecraft" or any format other than 1 fails before the instance is
  // created.
  if (index->game != "minecraft" || index->formatVersion != 1) {
    return fail(ErrorKind::Invalid, "Format MRPACK non supporté");
  }
  return index;
}

namespace {

// The project's icon as the instance's picture; any failure just leaves the instance without one.
void set_icon_quietly(const ModpackRun& s) {
  // Only an https icon URL is fetched; a project without an icon is not an error.
  if (!s.project.icon_url || !is_https_url(*s.project.icon_url)) return;
  auto response = modrinth_get(s.client, *s.project.icon_url, kMaxIconBytes);
  // A failed request or a 400–599 reply just leaves the instance without an icon.
  if (!response || (response->status >= 400 && response->status <= 599)) return;
  // Without a Content-Type header, the body is taken as PNG.
  std::string type = "image/png";
  if (auto header = response->header("content-type")) {
    // A header holding any byte other than tab or printable ASCII is ignored and PNG is kept.
    // Otherwise parameters after ";" are cut, so "image/jpeg; x=y" gives "image/jpeg".
    bool readable = std::all_of(header->begin(), header->end(), [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
    if (readable) type = header->substr(0, header->find(';'));
  }
  // Any other type, "image/gif" say, leaves the instance without an icon; the result of
  // set_instance_icon is dropped as well.
  if (type != "image/png" && type != "image/jpeg" && type != "image/webp") return;
  (void)instance_content::set_instance_icon(s.instance.id, util::data_url(type, response->body));
}

Status install_pack_file(ModpackRun& s, const InstallEnv& env, std::size_t i) {
  const records::MrPackFile& file = s.index.files.entries[i];
  const std::uint64_t n = s.index.files.entries.size();
  // A file marked unsupported on the client is skipped with a progress event and not counted in
  // written.
  if (file.env && file.env->client == "unsupported") {
    env.job.progress({"files", i, n, "Ignoré côté client — " + file.path});
    return {};
  }
  PELLUX_TRY(std::filesystem::path relative, check_pack_relative_path(file.path));
  // The first https URL in the file's list is used, and no later URL is tried if it fails.
  auto url = std::find_if(file.downloads.begin(), file.downloads.end(), [](const std::string& u) { return is_https_url(u); });
  if (url == file.downloads.end()) return fail(ErrorKind::Invalid, "Aucune URL HTTPS valide pour " + file.path);
  // The format requires both digests; a file without any could be anything.
  if (!file.hashes.sha1 && !file.hashes.sha512) return fail(ErrorKind::Invalid, std::string(kSha512MismatchText));
  // The step index i is 0-based while the text counts from 1: the third of ten files reports i=2
  // and "3 / 10".
  env.job.progress({"files", i, n, std::to_string(i + 1) + " / " + std::to_string(n) + " — " + file.path});
  const std::filesystem::path target = s.game_dir / relative;
  PELLUX_CHECK(util::create_folders(target.parent_path(), util::kGameFolderMode));
  std::optional<SizeCheck> size;
  // An absent fileSize sets no size check. A present one is checked even when it is 0, unlike the
  // content install.
  if (file.fileSize) size = SizeCheck{*file.fileSize, "Taille invalide: " + file.path};
  // Both digests are handed over, and fetch_to_file keeps only sha512 when it is present.
  PELLUX_TRY(net::TempFile partial, fetch_to_file(s.client, *url, partial_path(target), file.hashes, size));
  PELLUX_CHECK(partial.commit(target));
  ++s.written;
  return {};
}

}  // namespace

bool modpack_version_matches(const std::optional<std::string>& preferred_version,
                             const std::optional<std::string>& preferred_loader, const records::VersionInfo& version) {
  // A preferred Minecraft version must appear exactly, case included, in game_versions.
  if (preferred_version && std::find(version.game_versions.begin(), version.game_versions.end(), *preferred_version) ==
                               version.game_versions.end()) {
    return false;
  }
  if (preferred_loader) {
    const std::string wanted = util::ascii_lower(*preferred_loader);
    // The preferred loader is compared with ASCII case ignored, as in
    // find_compatible_modrinth_version.
    if (std::none_of(version.loaders.begin(), version.loaders.end(),
                     [&](const std::string& l) { return util::ascii_lower(l) == wanted; })) {
      return false;
    }
  }
  // A version passes only if it also has a .mrpack file, which is what lets the caller dereference
  // find_mrpack_file's result.
  return find_mrpack_file(version.files) != nullptr;
}

const records::VersionFile* find_mrpack_file(const std::vector<records::VersionFile>& files) {
  auto it = std::find_if(files.begin(), files.end(), ends_with_mrpack);
  return it == files.end() ? nullptr : &*it;
}

void run_modpack_install(const InstallEnv& caller_env, std::string project_id,
                         std::optional<std::string> preferred_minecraft_version,
                         std::optional<std::string> preferred_loader,
                         std::function<void(Result<records::ModpackInstallResult>)> done) {
  // As in the content install, this run's control becomes the current one and the job's stop is
  // swapped for the control's.
  auto control = new_download_control(caller_env.job.stop());
  InstallEnv env = caller_env;
  env.job = caller_env.job.with_stop(control->stop.get_token());
  auto state = std::make_shared<ModpackRun>();
  state->project_id = std::move(project_id);
  state->preferred_version = std::move(preferred_minecraft_version);
  state->preferred_loader = std::move(preferred_loader);
  // The finish callback keeps state alive, while the steps capture state and the run itself only
  // by reference.
  auto run = std::make_shared<GatedRun>(control, env.schedule, env.job.stop(), [state, done](Status status) {
    state->release_archive();
    if (!status) return done(std::move(status).take_error());
    done(records::ModpackInstallResult{state->instance.id, state->project.title, state->minecraft_version,
                                       state->loader.loader, state->loader.version, state->written});
  });
  ModpackRun& s = *state;
  // r lets the third step queue more steps on the run it belongs to.
  GatedRun& r = *run;
  run->then([&s, env]() -> Status {
    // The id is checked before any request, so a bad id costs no network call.
    if (!is_valid_project_id(s.project_id)) return fail(ErrorKind::Invalid, "ID Modrinth invalide");
    PELLUX_TRY(s.client, modrinth_http_client());
    s.client.stop = env.job.stop();
    return {};
  });
  run->then_gated([&s, env]() -> Status {
    env.job.progress({"metadata", 0, 1, "Lecture du modpack…"});
    PELLUX_TRY(std::string project_body, install_get_body(s.client, project_url(s.project_id)));
    PELLUX_TRY(s.project, decode_reply<records::ProjectInfo>(project_body));
    PELLUX_TRY(std::string versions_body, install_get_body(s.client, versions_url(s.project_id)));
    PELLUX_TRY(auto versions, decode_reply<std::vector<records::VersionInfo>>(versions_body));
    auto chosen = std::find_if(versions.begin(), versions.end(), [&](const records::VersionInfo& v) {
      return modpack_version_matches(s.preferred_version, s.preferred_loader, v);
    });
    if (chosen == versions.end()) {
      return fail(ErrorKind::NotFound, "Aucune version .mrpack compatible avec les filtres choisis");
    }
    // The first version, in the API's order, that matches the filters is taken.
    s.version = std::move(*chosen);
    // The dereference holds because modpack_version_matches required a .mrpack file.
    s.archive_file = *find_mrpack_file(s.version.files);
    if (!is_https_url(s.archive_file.url)) return fail(ErrorKind::Invalid, "Domaine de téléchargement .mrpack refusé");
    return {};
  });
  run->then_gated([&s, &r, env]() -> Status {
    env.job.progress({"download", 0, 1, "Téléchargement de " + s.version.name + "…"});
    PELLUX_TRY(auto data_dir, storage::ensure_data_dir());
    // The archive lands in the data folder under a random "modpack-….mrpack" name plus the partial
    // suffix. It is read in place and removed by release_archive, never committed.
    const auto archive_path = partial_path(data_dir / ("modpack-" + util::random_hex(8) + ".mrpack"));
    const records::MrHashes expected = s.archive_file.hashes.value_or(records::MrHashes{});
    PELLUX_TRY(s.archive_file_on_disk, fetch_to_file(s.client, s.archive_file.url, archive_path, expected));
    int zip_code = 0;
    // The zip is opened from the partial file's path while archive_file_on_disk still holds that
    // file.
    s.archive.reset(zip_open(archive_path.c_str(), ZIP_RDONLY, &zip_code));
    if (!s.archive) {
      zip_error_t error;
      // zip_open reports only an error code, so an error structure is built from it to get its
      // text and then finished.
      zip_error_init_with_code(&error, zip_code);
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return fail(ErrorKind::Invalid, "MRPACK invalide: " + text);
    }
    PELLUX_TRY(s.index, read_mrpack_index(s.archive.get()));
    auto minecraft_version = records::mrpack_minecraft_version(s.index.dependencies);
    if (!minecraft_version) return fail(ErrorKind::Invalid, "Version Minecraft absente du MRPACK");
    s.minecraft_version = *minecraft_version;
    s.loader = mrpack_loader_from_dependency(s.index.dependencies);
    // The instance is created before the game install and the pack files, and nothing in this run
    // removes it if a later step fails.
    PELLUX_TRY(s.instance, storage::create_instance_body(records::CreateInstanceInput{
                               s.project.title, s.minecraft_version, s.loader.loader, s.loader.version}));
    set_icon_quietly(s);
    PELLUX_TRY(s.game_dir, storage::instance_game_dir(s.instance.id));
    PELLUX_CHECK(util::create_folders(s.game_dir, util::kGameFolderMode));
    env.job.progress({"minecraft", 0, 1, "Installation Minecraft " + s.minecraft_version + " + loader…"});
    // Without an install job, the run fails after the instance has already been created.
    if (!env.install_job) return fail("Installation du jeu indisponible");
    PELLUX_CHECK(env.install_job(s.instance, env.job));
    // Each pack file gets its own gated step after this one, so pause and cancel act between
    // files. i indexes s.index.files.entries, which nothing changes afterwards.
    for (std::size_t i = 0; i < s.index.files.entries.size(); ++i) {
      r.then_gated([&s, env, i] { return install_pack_file(s, env, i); });
    }
    // Overrides run ungated after every file, "overrides/" first and then "client-overrides/".
    // Because each copy renames over its target, a client override replaces a common one at the
    // same place.
    r.then([&s, env]() -> Status {
      PELLUX_CHECK(copy_pack_overrides(s.archive.get(), s.game_dir, "overrides/"));
      PELLUX_CHECK(copy_pack_overrides(s.archive.get(), s.game_dir, "client-overrides/"));
      env.job.progress({"done", 1, 1, s.project.title + " installé — " + std::to_string(s.written) + " fichiers copiés"});
      return {};
    });
    return {};
  });
  run->drive();
}

}  // namespace pellux::modrinth
