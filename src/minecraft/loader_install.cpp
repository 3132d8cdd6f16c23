/*
 * Installs mod loaders into the game folder in two ways. For Fabric and Quilt, the loader profile
 * JSON is fetched from the meta service and saved as versions/{id}/{id}.json, then its libraries
 * are downloaded, with progress events tied to each library's position in the profile. For Forge
 * and NeoForge, the installer jar is downloaded into the data folder's installer cache, checked
 * against the repository's published SHA-1 when one is served, and run with the resolved Java in
 * client-install mode against the game folder. A minimal launcher_profiles.json is written first
 * when none exists. Both paths pick the loader version through choose_loader_version.
 */
#include "minecraft/loader_install.hpp"

#include <cctype>
#include <optional>
#include <vector>

#include "minecraft/install_files.hpp"
#include "minecraft/java_runtime.hpp"
#include "minecraft/json_members.hpp"
#include "minecraft/launcher_names.hpp"
#include "minecraft/loader_versions.hpp"
#include "minecraft/version_profile.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "net/transfer.hpp"
#include "platform/process.hpp"
#include "storage/data_folder.hpp"
#include "storage/settings_store.hpp"
#include "util/fs/atomic_file.hpp"

namespace pellux::minecraft {

namespace {

using detail::member;
using detail::text_member;

std::string loader_text(const records::MinecraftInstance& instance) {
  return std::string(records::loader_type_json_text(instance.loader));
}

// A library of a loader profile: its download, when it has one here.
Result<std::optional<net::Download>> library_download(const nlohmann::json& library,
                                                      const std::filesystem::path& libraries) {
  // A library without downloads.artifact takes the maven branch below, which builds the address
  // from name and url.
  const nlohmann::json* downloads = member(library, "downloads");
  const nlohmann::json* artifact = downloads ? member(*downloads, "artifact") : nullptr;
  std::string url, path;
  // Where the digest and size are given (Fabric's profiles give them beside the maven name), the
  // file is checked like any other download, in place too; without them it is taken as it comes.
  const nlohmann::json& described = artifact != nullptr ? *artifact : library;
  const std::optional<std::string> sha1 = detail::sha1_of(described);
  const std::optional<std::uint64_t> size = detail::size_of(described);
  if (artifact != nullptr) {
    const std::string* given_url = text_member(*artifact, "url");
    const std::string* given_path = text_member(*artifact, "path");
    // An artifact lacking url or path yields no download rather than an error, and its entry still
    // counts as a progress step.
    if (given_url == nullptr || given_path == nullptr) return std::optional<net::Download>();
    url = *given_url;
    path = *given_path;
  } else {
    const std::string* name = text_member(library, "name");
    const std::string* repository = text_member(library, "url");
    if (name == nullptr || repository == nullptr) return std::optional<net::Download>();
    auto maven = maven_coordinate_to_path(*name);
    // A name that maven_coordinate_to_path cannot turn into a path also yields no download.
    if (!maven) return std::optional<net::Download>();
    std::string_view base = *repository;
    while (base.ends_with('/')) base.remove_suffix(1);
    url = std::string(base) + "/" + *maven;
    path = *maven;
  }
  // The path must pass checked_relative before it is joined under libraries; a failure there fails
  // the whole install.
  PELLUX_TRY(auto relative, detail::checked_relative(path));
  return std::optional<net::Download>(net::Download{url, libraries / relative, sha1, size});
}

// A version as it goes into an installer's file name and address.
bool is_plain_token(std::string_view text) {
  // Rejects the empty text and a leading dot, so ".." cannot pass. Every other character must be a
  // letter, digit, '.', '_', '+' or '-': "1.20.1" passes, while "1.20/1" fails.
  if (text.empty() || text.front() == '.') return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '+' && c != '-') return false;
  }
  return true;
}

// The digest the repository publishes beside a file ({url}.sha1), when it serves a usable one.
std::optional<std::string> published_sha1(const std::string& url, const std::stop_token& stop) {
  long status = 0;
  auto text = net::http_get_text(url + ".sha1", status, stop);
  // Any fetch failure means no digest.
  if (!text) return std::nullopt;
  std::string_view body = *text;
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  body.remove_prefix(start);
  // Only the first whitespace-separated token is kept, lowercased. A body of 40 uppercase hex
  // digits followed by a file name therefore yields the digits in lowercase.
  std::string token(body.substr(0, body.find_first_of(" \t\r\n")));
  for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A token that is not a SHA-1 hex digest counts as no digest at all.
  if (!detail::is_sha1_hex(token)) return std::nullopt;
  return token;
}

Result<platform::ExitStatus> run_installer(const std::string& java, const std::filesystem::path& installer,
                                           const std::filesystem::path& game) {
  platform::SpawnOptions options;
  options.program = java;
  // The game folder is named as the target of every run: without it an installer writes into
  // the player's own ~/.minecraft.
  options.args = {"-jar", installer.string(), "--installClient", game.string()};
  options.working_dir = game;
  // The installer gets no input from the launcher.
  options.input = platform::StreamMode::Null;
  PELLUX_TRY(auto child, platform::spawn_process(options));
  // Blocks until the installer exits and hands back its status; the caller judges success.
  return platform::wait_process(child.pid);
}

}  // namespace

Result<std::string> choose_loader_version(const records::MinecraftInstance& instance, const std::stop_token& stop) {
  // The list is fetched even when the instance pins a version, so a failed lookup fails the
  // install. A pinned version is returned without checking that it appears in the list; otherwise
  // the first listed version is used.
  PELLUX_TRY(auto versions, list_loader_versions(instance.loader, instance.minecraftVersion, stop));
  if (instance.loaderVersion) return *instance.loaderVersion;
  if (!versions.empty()) return versions.front().version;
  return fail(ErrorKind::NotFound, "Aucune version de loader compatible.");
}

Status install_profile_loader(const jobs::Job& job, const records::MinecraftInstance& instance) {
  PELLUX_TRY(auto loader_version, choose_loader_version(instance, job.stop()));
  const bool fabric = instance.loader == records::LoaderType::Fabric;
  // Fabric is queried through /v2 and Quilt through /v3; both paths name the game version and the
  // loader version.
  const std::string url =
      net::service_url(fabric ? net::Service::FabricMeta : net::Service::QuiltMeta,
                       std::string(fabric ? "/v2" : "/v3") + "/versions/loader/" + instance.minecraftVersion + "/" +
                           loader_version + "/profile/json");
  PELLUX_TRY(auto profile, net::http_get_json(url, job.stop()));
  const std::string* id = text_member(profile, "id");
  if (id == nullptr) return fail(ErrorKind::Invalid, "Profil loader sans id");
  // The id becomes a folder name and a file name, so it must pass check_plain_name.
  PELLUX_CHECK(detail::check_plain_name(*id));
  PELLUX_TRY(auto game, game_dir());
  const std::filesystem::path libraries = game / "libraries";

  // Every library path is checked before anything is written. Positions count every entry, so
  // the events skip the ones whose rules leave them out here, and the repeats of a library, whose
  // last entry is fetched where its first stood.
  struct Step {
    std::uint64_t position;
    std::size_t downloads_before;  // this entry's event waits for that many downloads
  };
  detail::DownloadList listed;
  std::vector<Step> steps;
  const nlohmann::json* entries = detail::array_member(profile, "libraries");
  // With no libraries array, total is 0: only the profile is written and no progress event is
  // sent.
  const std::uint64_t total = entries ? entries->size() : 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    const nlohmann::json& library = (*entries)[i];
    const nlohmann::json* rules = member(library, "rules");
    // Absent rules, or rules that are not an array, are passed to rules_allow as a null JSON
    // value.
    if (!rules_allow(rules != nullptr && rules->is_array() ? *rules : nlohmann::json())) continue;
    PELLUX_TRY(auto download, library_download(library, libraries));
    // add_download returning false marks a repeat, which gets no step. An entry with no download
    // still gets a step holding the current count.
    if (download && !detail::add_download(listed, std::move(*download))) continue;
    // Example: entries 1 and 3 download and entry 2 has none. The steps are then (1,1), (2,1) and
    // (3,2), so events 1 and 2 fire after the first download and event 3 after the second.
    steps.push_back({i + 1, listed.entries.size()});
  }

  const std::vector<net::Download> list = std::move(listed.entries);
  const std::filesystem::path version_dir = game / "versions" / *id;
  PELLUX_CHECK(detail::create_folder(version_dir));
  // The profile is saved before any library is fetched.
  PELLUX_CHECK(detail::write_json_file(version_dir / (*id + ".json"), profile));

  std::size_t sent = 0;
  // Emits every pending step whose count is at most the number it is given, advancing `sent` so
  // each event goes out once and in order.
  auto send_up_to = [&](std::size_t downloads_done) {
    for (; sent < steps.size() && steps[sent].downloads_before <= downloads_done; ++sent) {
      const std::uint64_t position = steps[sent].position;
      job.progress({"loader", position, total,
                    "Bibliothèques du loader… " + std::to_string(position) + "/" + std::to_string(total)});
    }
  };
  // Emits the steps that wait for no download: entries before the first library with a download.
  send_up_to(0);
  detail::sweep_install_temporaries(list, {version_dir});
  net::TransferOptions transfer;
  transfer.on_entry_done = send_up_to;
  transfer.stop = job.stop();
  PELLUX_CHECK(net::run_downloads(list, transfer));
  // Flushes every step still waiting once all downloads are done.
  send_up_to(list.size());
  return {};
}

Status install_installer_loader(const jobs::Job& job, const records::MinecraftInstance& instance,
                                const nlohmann::json& vanilla_version) {
  PELLUX_TRY(auto settings, storage::load_settings());
  PELLUX_TRY(auto java, ensure_java_runtime(job, vanilla_version, settings.javaPath));
  PELLUX_CHECK(job.check_stop());
  PELLUX_TRY(auto loader_version, choose_loader_version(instance, job.stop()));
  const std::string loader = loader_text(instance);
  const bool forge = instance.loader == records::LoaderType::Forge;
  // Both versions become a file name and part of an address.
  if (forge && !is_plain_token(instance.minecraftVersion)) {
    return fail(ErrorKind::Invalid, "Version de loader invalide: " + instance.minecraftVersion);
  }
  if (!is_plain_token(loader_version)) return fail(ErrorKind::Invalid, "Version de loader invalide: " + loader_version);
  PELLUX_TRY(auto data, storage::data_dir());
  const std::filesystem::path installers = data / "cache" / "installers";
  PELLUX_CHECK(detail::create_folder(installers));
  std::string file, url;
  if (forge) {
    // Example: "1.20.1" and "47.2.0" give forge-1.20.1-47.2.0-installer.jar under the maven folder
    // 1.20.1-47.2.0.
    const std::string full = instance.minecraftVersion + "-" + loader_version;
    file = "forge-" + full + "-installer.jar";
    url = net::service_url(net::Service::ForgeMaven, "/net/minecraftforge/forge/" + full + "/" + file);
  } else {
    file = "neoforge-" + loader_version + "-installer.jar";
    url = net::service_url(net::Service::NeoforgeMaven, "/releases/net/neoforged/neoforge/" + loader_version + "/" + file);
  }
  const std::filesystem::path installer = installers / file;

  job.progress({"loader", 0, 2, "Téléchargement de " + loader + " " + loader_version + "…"});
  PELLUX_TRY(auto game, game_dir());
  detail::sweep_install_temporaries({}, {installers, game});
  // With the published digest, a cached jar of other content is fetched again and a body that
  // fails the check is never written, so never run.
  PELLUX_CHECK(net::download_file_checked(url, installer, published_sha1(url, job.stop()), job.stop()));
  PELLUX_CHECK(job.check_stop());

  PELLUX_CHECK(detail::create_folder(game));
  const std::filesystem::path profiles = game / "launcher_profiles.json";
  std::error_code ec;
  // symlink_status does not follow links, so an existing link, even a broken one, is left alone.
  // The file is written only when nothing at all is there; any other error from the status check
  // also skips the write.
  if (std::filesystem::symlink_status(profiles, ec).type() == std::filesystem::file_type::not_found) {
    PELLUX_CHECK(util::write_file_atomic(profiles, launcher_profiles_json(), util::FileMode::Game));
  }

  const std::string major = std::to_string(java.major);
  job.progress({"loader", 1, 2, "Exécution de l'installateur " + loader + " avec Java " + major + "…"});
  PELLUX_TRY(auto first, run_installer(java.path, installer, game));
  // A failed run is repeated once with the same arguments, and the install fails only if that
  // second run fails too.
  if (!first.success()) {
    PELLUX_TRY(auto second, run_installer(java.path, installer, game));
    if (!second.success()) {
      return fail("L'installateur " + loader + " a échoué avec Java " + major + ".");
    }
  }
  job.progress({"loader", 2, 2, loader + " installé."});
  return {};
}

std::string launcher_profiles_json() {
  // Format 21 with empty authentication, profiles and selection; dump(2) indents by two spaces.
  nlohmann::json profiles = {
      {"authenticationDatabase", nlohmann::json::object()},
      {"launcherVersion", {{"format", 21}, {"name", std::string(kLauncherName)}}},
      {"profiles", nlohmann::json::object()},
      {"selectedProfile", nullptr},
  };
  return profiles.dump(2);
}

}  // namespace pellux::minecraft
