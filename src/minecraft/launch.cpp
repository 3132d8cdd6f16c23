/*
 * Prepares and starts one game launch. It installs the version and loader, merges the loader's
 * version document over the vanilla one, picks Java from the vanilla document, unpacks natives
 * into a fresh per-launch folder, resolves the account, and builds the command line before
 * spawning the JVM. The natives folder is recorded as this process's until the game starts and the
 * game's afterwards, so remove_leftover_natives_folders in another launcher skips it while either
 * owner runs. Once spawned, a GameSession holding the sink, pid, log and natives folder goes to
 * two output readers and then to the exit watcher.
 */
#include "minecraft/launch.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "auth/accounts.hpp"
#include "minecraft/game_text.hpp"
#include "minecraft/install_job.hpp"
#include "minecraft/java_runtime.hpp"
#include "minecraft/launch_args.hpp"
#include "minecraft/launch_log.hpp"
#include "minecraft/launcher_names.hpp"
#include "minecraft/loader_version_id.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/presence_channel.hpp"
#include "minecraft/session.hpp"
#include "minecraft/version_profile.hpp"
#include "platform/process.hpp"
#include "platform/windows.hpp"
#include "records/loader_type.hpp"
#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/random.hpp"

namespace pellux::minecraft {

namespace fs = std::filesystem;

namespace {

// Both main classes are matched as substrings of the profile's mainClass, so any main class
// containing them counts as modular.
constexpr std::string_view kBootstrapMainClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";
constexpr std::string_view kModLauncherMainClass = "cpw.mods.modlauncher.Launcher";
// A library whose maven name starts with this prefix already supplies the client jar, so
// launch_libraries does not add versions/{mc}/{mc}.jar itself.
constexpr std::string_view kClientLibraryPrefix = "net.minecraft:client:";
constexpr int kLogWindowWidth = 820;
constexpr int kLogWindowHeight = 510;

// Returns a pointer into `object`, so it is valid only while that document lives and is not
// changed.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Copies the text out; a missing member and a member of another JSON kind both give nullopt.
std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The library's own jar, relative to the libraries folder: its artifact's `path` when it has an
// artifact (nothing when that path is not a text), else the path of its maven name.
std::optional<std::string> library_artifact_path(const nlohmann::json& library) {
  const nlohmann::json* downloads = member(library, "downloads");
  if (const nlohmann::json* artifact = downloads ? member(*downloads, "artifact") : nullptr) {
    return text_member(*artifact, "path");
  }
  // The maven fallback is reached only when the library has no downloads.artifact at all; nullopt
  // when there is no text `name` or when maven_coordinate_to_path gives nothing.
  std::optional<std::string> name = text_member(library, "name");
  return name ? maven_coordinate_to_path(*name) : std::nullopt;
}

// Follows downloads.classifiers[classifier].path, where the classifier is the one
// natives_classifier gives for this library; a missing step anywhere gives nullopt, so a library
// without natives adds no jar.
std::optional<std::string> library_natives_path(const nlohmann::json& library) {
  std::optional<std::string> classifier = natives_classifier(library);
  if (!classifier) return std::nullopt;
  const nlohmann::json* downloads = member(library, "downloads");
  const nlohmann::json* classifiers = downloads ? member(*downloads, "classifiers") : nullptr;
  const nlohmann::json* entry = classifiers ? member(*classifiers, *classifier) : nullptr;
  return entry ? text_member(*entry, "path") : std::nullopt;
}

// An explicit id must exist (its failure text is kAccountIdNotFoundText); without an id, no active
// account is not an error and gives an empty optional, which the launch treats as offline.
Result<std::optional<LaunchAccount>> choose_account(const std::optional<std::string>& account_id) {
  std::optional<auth::ActiveAccountAuth> chosen;
  if (account_id) {
    PELLUX_TRY(auto account, auth::get_account_fresh(*account_id, kAccountIdNotFoundText));
    chosen = std::move(account);
  } else {
    PELLUX_TRY(chosen, auth::get_active_account_fresh());
  }
  if (!chosen) return std::optional<LaunchAccount>{};
  return std::optional<LaunchAccount>(
      LaunchAccount{chosen->username, chosen->uuid, std::move(chosen->access_token), chosen->xuid});
}

// Builds four console lines, each starting with kConsoleTag. The RAM line says "(profil)" whenever
// the instance sets its own maximum, even if the minimum comes from the global settings.
std::string launch_summary(const records::MinecraftInstance& instance, const std::optional<LaunchAccount>& account,
                           const records::JavaDetection& java, const MemoryBounds& memory) {
  std::string tag = std::string(kConsoleTag) + " ";
  std::string text;
  text += tag + std::string(records::loader_type_json_text(instance.loader)) + " / Minecraft " +
          instance.minecraftVersion + "\n";
  text += tag + "Compte: " + (account ? account->username : std::string(kOfflineSummaryAccount)) + "\n";
  text += tag + "Java: " + java.path + " (Java " + std::to_string(java.major) + ")\n";
  text += tag + "RAM: " + std::to_string(memory.min_mb) + " Mo -> " + std::to_string(memory.max_mb) + " Mo" +
          (instance.memoryMaxMb ? " (profil)" : " (globale)") + "\n";
  return text;
}

// Only '&' and '#' are escaped, so a name cannot split the query or start a fragment: "a&b#c"
// becomes "a%26b%23c". No other character is escaped.
std::string log_window_url(std::uint32_t pid, std::string_view account_name) {
  std::string account = replace_char(replace_char(account_name, '&', "%26"), '#', "%23");
  return platform::app_url("/index.html?pelluxLogs=" + std::to_string(pid) + "&account=" + account);
}

// Opens the session-log window; a failure goes to the console and the launch goes on.
std::optional<std::string> open_log_window(const EventSink& sink, std::uint32_t pid,
                                           const records::MinecraftInstance& instance,
                                           const std::string& account_name) {
  platform::WindowSpec spec;
  // The pid makes the label unique per running game, and the exit watcher closes the window by
  // this label.
  spec.label = "session-logs-" + std::to_string(pid);
  spec.title = "Pellux Logs — " + instance.name + " (" + account_name + ")";
  spec.url = log_window_url(pid, account_name);
  spec.width = kLogWindowWidth;
  spec.height = kLogWindowHeight;
  spec.channel = true;
  // When call_on_main gives no value, the failure carries platform::kClosingText; either way the
  // failure is only logged.
  Status opened = platform::call_on_main([spec] { return platform::open_window(spec); })
                      .value_or(fail(std::string(platform::kClosingText)));
  if (!opened) emit_minecraft_log(sink, "Fenêtre de logs indisponible : " + opened.error() + "\n");
  return spec.label;  // the watcher closes it by label; closing a window that never opened is harmless
}

// Checks only the 8-4-4-4-12 shape: 36 characters, dashes at 8, 13, 18 and 23, and hex digits of
// either case elsewhere. Names from random_uuid_v4 pass; any other entry in the natives root is
// never removed.
bool looks_like_uuid(std::string_view name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

std::string profile_main_class(const nlohmann::json& profile) {
  return text_member(profile, "mainClass").value_or("");
}

Status check_forge_1122_profile(const records::MinecraftInstance& instance, std::string_view launch_version_id,
                                const nlohmann::json& profile) {
  // Only a Forge instance whose game version is exactly "1.12.2" is checked; every other instance
  // passes at once.
  if (instance.loader != records::LoaderType::Forge || instance.minecraftVersion != "1.12.2") return {};
  std::string main_class = profile_main_class(profile);
  // The profile passes unless its main class is the bootstrap class or contains
  // "bootstraplauncher" (case-sensitive).
  if (main_class != kBootstrapMainClass && main_class.find("bootstraplauncher") == std::string::npos) return {};
  return fail(ErrorKind::Invalid, "Profil Forge 1.12.2 invalide: Pellux a résolu '" + std::string(launch_version_id) +
                                      "' avec mainClass '" + main_class +
                                      "'. Réinstalle le profil Forge 1.12.2.");
}

LaunchLibraries launch_libraries(const nlohmann::json& profile, const fs::path& shared_game_dir,
                                 std::string_view minecraft_version) {
  LaunchLibraries out;
  fs::path libraries_dir = shared_game_dir / "libraries";
  bool client_library = false;
  const nlohmann::json* libraries = member(profile, "libraries");
  if (libraries && libraries->is_array()) {
    for (const nlohmann::json& library : *libraries) {
      const nlohmann::json* rules = member(library, "rules");
      // A missing or non-array `rules` is passed as JSON null to rules_allow.
      if (!rules_allow(rules && rules->is_array() ? *rules : nlohmann::json())) continue;
      std::optional<std::string> name = text_member(library, "name");
      if (name && name->starts_with(kClientLibraryPrefix)) client_library = true;
      // One library can add both its own jar and its natives jar.
      if (auto path = library_artifact_path(library)) out.class_path.push_back(libraries_dir / *path);
      if (auto natives = library_natives_path(library)) out.natives_jars.push_back(libraries_dir / *natives);
    }
  }
  // A jar listed again (a loader profile merged over its game's, a document repeating one) goes
  // on the class path once, at its first place, where the JVM reads it from, and is unpacked
  // once, at its last place, which leaves what unpacking every repeat in turn left.
  std::unordered_set<std::string> seen;
  // insert reports false for a path already seen, so each repeat after the first is erased.
  std::erase_if(out.class_path, [&](const fs::path& jar) { return !seen.insert(jar.native()).second; });
  seen.clear();
  // Deduplicating the reversed list keeps each jar's last place, and reversing back restores
  // profile order: [a, b, a] becomes [a, b], then [b, a].
  std::reverse(out.natives_jars.begin(), out.natives_jars.end());
  std::erase_if(out.natives_jars, [&](const fs::path& jar) { return !seen.insert(jar.native()).second; });
  std::reverse(out.natives_jars.begin(), out.natives_jars.end());
  std::string main_class = profile_main_class(profile);
  bool modular = main_class.find(kBootstrapMainClass) != std::string::npos ||
                 main_class.find(kModLauncherMainClass) != std::string::npos;
  // The client jar goes last, after every library, and only when neither a modular main class nor
  // a client library was found.
  if (!modular && !client_library) {
    std::string version(minecraft_version);
    out.class_path.push_back(shared_game_dir / "versions" / version / (version + ".jar"));
  }
  return out;
}

Result<std::uint32_t> launch_game(const jobs::Job& job, const records::MinecraftInstance& instance,
                                  const std::optional<std::string>& account_id) {
  const EventSink& sink = job.sink();
  // Installing comes first so that the version documents read next exist on disk.
  PELLUX_CHECK(install_version_and_loader(job, instance));
  PELLUX_TRY(auto vanilla, read_version_json(instance.minecraftVersion));
  PELLUX_TRY(auto launch_version_id, loader_version_id(instance));
  nlohmann::json profile = vanilla;
  if (instance.loader != records::LoaderType::Vanilla) {
    PELLUX_TRY(auto loader_version, read_version_json(launch_version_id));
    // The loader's document is merged over the vanilla one; a vanilla instance launches the
    // vanilla document unchanged.
    profile = merge_inherited_version_json(vanilla, loader_version);
  }
  PELLUX_CHECK(check_forge_1122_profile(instance, launch_version_id, profile));
  PELLUX_TRY(auto settings, storage::load_settings());
  // Java is chosen from the vanilla document, so a `javaVersion` in the loader's document plays no
  // part.
  PELLUX_TRY(auto java, ensure_java_runtime(job, vanilla, settings.javaPath));
  // A stop requested during a long Java download ends the launch here, before anything is written
  // for it.
  PELLUX_CHECK(job.check_stop());

  PELLUX_TRY(auto data, storage::data_dir());
  fs::path shared_game_dir = data / "minecraft";
  PELLUX_TRY(auto instance_game_dir, storage::instance_game_dir(instance.id));
  // A random UUID name keeps concurrent launches apart and matches the shape
  // remove_leftover_natives_folders looks for.
  fs::path natives_dir = data / kRuntimeNativesFolder / util::random_uuid_v4();
  PELLUX_CHECK(util::create_folders(natives_dir, util::kPrivateFolderMode));

  // No game will read the folder unless one starts.
  util::ScopeExit drop_natives([&] { (void)util::remove_tree(natives_dir); });
  // The folder is this process's until the game runs: another launcher's clean-up leaves it alone.
  PELLUX_CHECK(record_natives_owner(natives_dir, ::getpid()));
  // Any failed extraction, and any failure up to the spawn, returns early; drop_natives then
  // removes the folder.
  LaunchLibraries libraries = launch_libraries(profile, shared_game_dir, instance.minecraftVersion);
  for (const fs::path& jar : libraries.natives_jars) PELLUX_CHECK(extract_natives(jar, natives_dir));

  PELLUX_TRY(auto account, choose_account(account_id));
  std::string account_name = account ? account->username : std::string(kOfflineSessionAccount);

  LaunchSetup setup;
  setup.launch_version_id = launch_version_id;
  setup.account = account;
  setup.settings = settings;
  setup.instance = instance;
  setup.java_major = java.major;
  setup.natives_dir = natives_dir;
  setup.game_dir = instance_game_dir;
  setup.assets_dir = shared_game_dir / "assets";
  setup.libraries_dir = shared_game_dir / "libraries";
  setup.classpath = join_class_path(libraries.class_path);
  PELLUX_TRY(auto args, build_launch_arguments(profile, vanilla, setup, sink));

  emit_minecraft_log(sink, launch_summary(instance, account, java, memory_bounds(instance, settings)));

  platform::SpawnOptions options;
  options.program = java.path;
  options.args = args;
  options.working_dir = instance_game_dir;
  options.output = platform::StreamMode::Pipe;
  options.error = platform::StreamMode::Pipe;
  // The child gets this process's environment minus every variable named in kJavaOptionVariables.
  options.environment = platform::environment_without(
      std::vector<std::string_view>(std::begin(kJavaOptionVariables), std::end(kJavaOptionVariables)));

  // The account's refresh may have outlasted the launcher: a game started now would outlive it
  // unseen. Checked before the launch log is emptied, so the last game's log stays.
  PELLUX_CHECK(job.check_stop());
  PELLUX_TRY(auto log, open_launch_log(instance_game_dir));
  // The header is written before spawning, so a spawn failure is logged beneath the command that
  // failed.
  write_launch_log_header(log, {instance.id, instance.loader, instance.minecraftVersion, java.major, java.path,
                                instance_game_dir, args});
  auto child = platform::spawn_process(options);
  if (!child) {
    write_launch_log_spawn_error(log, child.error());
    return std::move(child).take_error();
  }
  // From here the folder outlives this call; the session below carries it.
  drop_natives.dismiss();
  // Best effort: without it the folder stays the launcher's, kept while the launcher runs.
  (void)record_natives_owner(natives_dir, child->pid);

  // The spawned pid is narrowed to 32 bits for the session, log and result.
  auto pid = static_cast<std::uint32_t>(child->pid);
  write_launch_log_pid(log, pid);
  record_session(pid, log->path());
  g_running_games.fetch_add(1);

  GameSession session;
  session.sink = sink;
  session.pid = pid;
  session.account_name = account_name;
  session.instance_id = instance.id;
  session.log = log;
  session.natives_dir = natives_dir;
  // The window is opened only when the setting asks for it; its label, or nothing, stays in the
  // session.
  if (settings.sessionLogsWindow) session.window_label = open_log_window(sink, pid, instance, account_name);
  emit_session_log_line(sink, pid, account_name, "Session démarrée : " + instance.name + " — PID " +
                                                     std::to_string(pid) + "\n");
  presence_post(instance.name);
  // The pipes are moved into the readers, so the child handle keeps no output of its own.
  start_game_output_reader(session, std::move(child->output), OutputStream::Stdout);
  start_game_output_reader(session, std::move(child->error), OutputStream::Stderr);
  session.started = std::chrono::steady_clock::now();
  // Hiding the main window is best effort: its result is ignored.
  if (settings.closeLauncherOnGameStart) {
    (void)platform::call_on_main([] { return platform::hide_window("main"); });
  }
  // The session moves to the exit watcher last, once every field is set.
  start_game_exit_watcher(std::move(session));
  return pid;
}

// With the default `process_start` (the largest time), no folder counts as written since then, so
// only ownership and the name shape decide what is removed.
void remove_leftover_natives_folders(fs::file_time_type process_start) {
  auto data = storage::data_dir();
  if (!data) return;
  std::error_code ec;
  // A missing or unreadable natives root ends the sweep quietly.
  fs::directory_iterator it(*data / kRuntimeNativesFolder, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    if (!looks_like_uuid(entry.path().filename().string())) continue;
    // A folder whose recorded game (or launching launcher) still runs belongs to another launcher
    // process; one without a record comes from an older launcher and goes, as it always has. One
    // written since `process_start` may be a launch of this process still writing its record.
    std::error_code time_error;
    fs::file_time_type written = entry.last_write_time(time_error);
    // A folder whose write time cannot be read is kept as well.
    if (time_error || written >= process_start) continue;
    // value_or(false) treats a missing record or a failed check as a dead owner, so such a folder
    // is removed.
    if (natives_owner_lives(entry.path()).value_or(false)) continue;
    (void)util::remove_tree(entry.path());
  }
}

}  // namespace pellux::minecraft
