/*
 * Installs one Modrinth project file into an instance's content folder as four steps queued on a
 * GatedRun, all sharing one ContentRun. The first step loads the instance and checks the files
 * hold. Behind gates, the next steps list the project's versions and pick one, stream its main
 * file beside the target, then take the hold again and rename the file in. The finish callback
 * discards any leftover partial download before it answers done. find_compatible_modrinth_version
 * and content_file_name are the pure pieces the steps use.
 */
#include "modrinth/content_install.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "modrinth/client.hpp"
#include "modrinth/pack_checks.hpp"
#include "records/loader_type.hpp"
#include "storage/instance_store.hpp"
#include "util/fs/tree.hpp"
#include "util/unicode.hpp"

namespace pellux::modrinth {
namespace {

// The destination folder of each installable type.
std::optional<std::string_view> destination_folder(std::string_view project_type) {
  // Matching is exact and case-sensitive: "Mod" or any other type gets no folder and is refused.
  if (project_type == "mod") return "mods";
  if (project_type == "resourcepack") return "resourcepacks";
  if (project_type == "shader") return "shaderpacks";
  return std::nullopt;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The state of one run, shared by its steps.
struct ContentRun {
  std::string project_id;
  std::string project_type;
  std::string instance_id;
  // Points at one of destination_folder's string literals, so it outlives the run.
  std::string_view folder;
  records::MinecraftInstance instance;
  ModrinthClient client;
  records::VersionFile file;
  std::string file_name;
  std::filesystem::path target;
  net::TempFile partial;  // the download, until it is renamed over `target`
};

}  // namespace

std::optional<records::VersionInfo> find_compatible_modrinth_version(std::vector<records::VersionInfo> versions,
                                                                     std::string_view minecraft_version,
                                                                     std::string_view project_type,
                                                                     std::string_view loader) {
  // The wanted loader is lowered once, and each listed loader is lowered at comparison, so
  // "Fabric" matches "fabric".
  const std::string wanted_loader = util::ascii_lower(loader);
  for (records::VersionInfo& version : versions) {
    bool game = std::find(version.game_versions.begin(), version.game_versions.end(), minecraft_version) !=
                version.game_versions.end();
    // Types other than "mod" skip the loader test, so a resource pack listed for another loader
    // still fits.
    bool loader_fits = project_type != "mod" ||
                       std::any_of(version.loaders.begin(), version.loaders.end(),
                                   [&](const std::string& l) { return util::ascii_lower(l) == wanted_loader; });
    // Versions are tried in the order given and the first fit wins. A fit with an empty files list
    // is passed over, so a returned version always has at least one file.
    if (game && loader_fits && !version.files.empty()) return std::move(version);
  }
  return std::nullopt;
}

Result<std::string> content_file_name(std::string_view filename) {
  std::string_view rest = filename;
  std::size_t skip = 0;
  // "\\server\share\x.jar" skips the next two named components and keeps "x.jar"; "C:x.jar" drops
  // its drive and keeps "x.jar". A bare "\\server\share" leaves nothing and fails.
  if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) skip = 2;  // \\server\share is a prefix
  else if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);     // drive
  std::string_view last;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_sep(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !is_sep(rest[i])) ++i;
    std::string_view part = rest.substr(start, i - start);
    // Empty parts from doubled separators and "." are dropped before the server/share skip is
    // counted, so they never use it up.
    if (part.empty() || part == ".") continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    last = part;
  }
  // Only the final component is checked: "a/../b.jar" yields "b.jar", while "mods/.." fails.
  if (last.empty() || last == ".." || last.find('\0') != std::string_view::npos) {
    return fail(ErrorKind::Invalid, "Nom de fichier invalide");
  }
  return std::string(last);
}

void install_modrinth_content(const InstallEnv& env, std::string project_id, std::string project_type,
                              std::string instance_id,
                              std::function<void(Result<records::ContentInstallResult>)> done) {
  std::optional<std::string_view> folder = destination_folder(project_type);
  // A refused type leaves the current control in place.
  if (!folder) return done(fail(ErrorKind::Invalid, "Type de contenu non installable ici"));
  // From here this run's control is the published one, so pause and cancel commands reach it. The
  // caller's stop is linked to it.
  auto control = new_download_control(env.job.stop());
  auto state = std::make_shared<ContentRun>();
  state->project_id = std::move(project_id);
  state->project_type = std::move(project_type);
  state->instance_id = std::move(instance_id);
  state->folder = *folder;
  // The job now carries the control's stop, so a cancel also ends the request or transfer in
  // flight.
  const jobs::Job job = env.job.with_stop(control->stop.get_token());
  // The finish lambda owns state through its capture. The steps below capture only a reference,
  // which holds because the run keeps both the steps and finish.
  auto run = std::make_shared<GatedRun>(control, env.schedule, job.stop(), [state, done](Status status) {
    state->partial.discard();  // a download that did not land goes before the answer
    if (!status) return done(std::move(status).take_error());
    done(records::ContentInstallResult{state->instance_id, state->file_name, std::string(state->folder)});
  });
  ContentRun& s = *state;
  // The first step is ungated, so it runs even when a pause is already set.
  run->then([&s, job]() -> Status {
    PELLUX_TRY(s.instance, storage::get_instance(s.instance_id));
    // Refused before any download while the instance's profile syncs; the file's landing is
    // refused as well, should a sync start meanwhile.
    PELLUX_CHECK(storage::hold_instance_files(s.instance_id));
    PELLUX_TRY(s.client, modrinth_http_client());
    s.client.stop = job.stop();
    job.progress({"metadata", 0, 1, "Recherche d'une version compatible…"});
    return {};
  });
  run->then_gated([&s]() -> Status {
    PELLUX_TRY(std::string body, install_get_body(s.client, versions_url(s.project_id)));
    auto versions = decode_reply<std::vector<records::VersionInfo>>(body);
    // The decoding error is returned with its own "Versions Modrinth invalides" prefix.
    if (!versions) return fail(ErrorKind::Network, "Versions Modrinth invalides: " + versions.error());
    // The instance's loader, as its JSON text, serves both as the match key and in the not-found
    // message.
    const std::string loader(records::loader_type_json_text(s.instance.loader));
    auto version = find_compatible_modrinth_version(std::move(*versions), s.instance.minecraftVersion, s.project_type,
                                                    loader);
    if (!version) {
      return fail(ErrorKind::NotFound,
                  "Aucune version compatible avec Minecraft " + s.instance.minecraftVersion + " / " + loader);
    }
    auto primary = std::find_if(version->files.begin(), version->files.end(),
                                [](const records::VersionFile& f) { return f.primary; });
    // The file marked primary is preferred. Without one, the first file is taken, and
    // find_compatible_modrinth_version ensures there is one.
    s.file = primary != version->files.end() ? *primary : version->files.front();
    if (!is_https_url(s.file.url)) return fail(ErrorKind::Invalid, "URL de téléchargement invalide");
    return {};
  });
  run->then_gated([&s, job]() -> Status {
    job.progress({"files", 0, 1, "Téléchargement de " + s.file.filename + "…"});
    // The file streams beside its place, so its name and folder are settled first.
    PELLUX_TRY(s.file_name, content_file_name(s.file.filename));
    PELLUX_TRY(auto game_dir, storage::instance_game_dir(s.instance_id));
    const auto folder = game_dir / std::string(s.folder);
    PELLUX_CHECK(util::create_folders(folder, util::kGameFolderMode));
    const records::MrHashes expected = s.file.hashes.value_or(records::MrHashes{});
    std::optional<SizeCheck> size;
    // A size of 0 counts as unknown and sets no size check.
    if (s.file.size != 0) size = SizeCheck{s.file.size, "Le fichier téléchargé a une taille incorrecte"};
    s.target = folder / s.file_name;
    PELLUX_TRY(s.partial, fetch_to_file(s.client, s.file.url, partial_path(s.target), expected, size));
    return {};
  });
  run->then_gated([&s, job]() -> Status {
    // The hold is taken again just for the rename, so a sync that started during the download
    // refuses the landing. The hold is released when held leaves scope.
    PELLUX_TRY(util::UniqueFd held, storage::hold_instance_files(s.instance_id));
    // If the rename fails, the partial stays in state and the finish callback discards it.
    PELLUX_CHECK(s.partial.commit(s.target));
    job.progress({"done", 1, 1, s.file_name + " ajouté à " + s.instance.name});
    return {};
  });
  run->drive();
}

}  // namespace pellux::modrinth
