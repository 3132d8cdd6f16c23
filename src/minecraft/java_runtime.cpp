/*
 * Finds, checks and installs the Java runtime that a game version needs. ensure_java_runtime reads
 * the requirement from the version document, then tries a configured Java, then an existing
 * runtime folder, and only then downloads one. A download reads the platform index and then one
 * component manifest, plans every entry before writing, and makes folders without following links.
 * It then downloads the files, sets executable modes, makes links last, and probes the new java to
 * confirm its major. Probing runs a program with -version under a time limit held in an atomic
 * that the test seams change.
 */
#include "minecraft/java_runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <vector>

#include "minecraft/install_files.hpp"
#include "minecraft/json_members.hpp"
#include "minecraft/launcher_names.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "net/transfer.hpp"
#include "platform/process.hpp"
#include "storage/data_folder.hpp"
#include "util/fs/tree.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"
#include "util/last_by_key.hpp"
#include "util/unicode.hpp"

namespace pellux::minecraft {

namespace {

using detail::member;
using detail::text_member;

// Read by each probe; atomic so the seams can set it while a probe reads it without a data race.
std::atomic<std::int64_t> probe_limit_ms{kJavaProbeTimeLimit.count()};

// A probe's output beyond this is read and dropped: a version line is short.
constexpr std::size_t kProbeOutputLimit = 64 * 1024;

// The first capture of `version "([^"]+)"`.
std::optional<std::string> quoted_version(std::string_view text) {
  // Each occurrence is tried in turn: an empty quote (version "") is skipped for the next one, and
  // an unclosed quote ends the search. For example, 'openjdk version "17.0.8"' gives 17.0.8.
  constexpr std::string_view kOpen = "version \"";
  for (std::size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at + 1)) {
    const std::size_t start = at + kOpen.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    if (end > start) return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

std::string first_line(std::string_view text) {
  // When there is no newline, find's npos keeps the whole text; a trailing carriage return is
  // dropped.
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

std::string runtime_unavailable(const JavaRequirement& need) {
  return "Runtime Java " + std::to_string(need.major) + " (" + need.component + ") indisponible pour " +
         std::string(kJavaRuntimePlatform) + ".";
}

Result<std::filesystem::path> runtimes_dir() {
  PELLUX_TRY(auto data, storage::data_dir());
  return data / "runtimes";
}

// Uses lstat, so the link itself is examined rather than what it points to.
bool is_link(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Error dangerous_key(std::string_view key) {
  return fail(ErrorKind::Invalid, "Chemin dangereux interdit: " + std::string(key));
}

// The folder `relative` below the runtime folder, made now and reached without passing a link
// (left by an earlier run or made by a link entry): nothing is ever written through one.
Result<util::UniqueFd> folder_beneath(int root_fd, const std::filesystem::path& relative, std::string_view key) {
  // An Invalid failure from the walk is reported as the dangerous key; other failures, such as I/O
  // errors, pass through unchanged.
  auto folder = util::open_folders_beneath(root_fd, relative, util::kGameFolderMode);
  if (!folder && folder.kind() == ErrorKind::Invalid) return dangerous_key(key);
  return folder;
}

// The link's target when, read from the link's real folder (reached without a link), it stays
// strictly inside the runtime folder: leading ".." parts that do not climb above it, then plain names.
std::optional<std::filesystem::path> inside_link_target(const std::filesystem::path& link_relative,
                                                        std::string_view target) {
  // The number of folders the link sits below the root; for bin/java it is 1. link_relative came
  // through checked_relative and is never empty, so the subtraction does not wrap.
  std::size_t depth = static_cast<std::size_t>(std::distance(link_relative.begin(), link_relative.end())) - 1;
  std::string_view rest = target;
  std::size_t climbs = 0;
  // Only leading ../ parts count. From bin/java, ../lib/x climbs 1 and is kept; ../../x climbs 2,
  // which is more than the depth of 1, and is refused.
  while (rest.starts_with("../")) {
    rest.remove_prefix(3);
    ++climbs;
  }
  if (climbs > depth) return std::nullopt;
  // The rest must be a plain relative path; a . or .. left after the leading climbs, as in
  // ../a/../../b, is refused.
  auto names = detail::checked_relative(rest);
  if (!names) return std::nullopt;
  for (const auto& part : *names) {
    if (part == "." || part == "..") return std::nullopt;
  }
  // The manifest's own target text is returned, so the link is created exactly as it was spelled.
  return std::filesystem::path(target);
}

}  // namespace

namespace detail {

// Reads the whole manifest before anything is written: every key is checked first. Keys that
// name one place ("bin/java", "./bin//java") are one entry, the last in key order, where the
// first stood: repeats cost no request, check or walk.
Result<RuntimePlan> plan_runtime(const nlohmann::json& files, const std::filesystem::path& root) {
  // One planned entry: a link keeps only `entry`, while a file also carries its download and its
  // executable flag.
  struct Made {
    RuntimeEntry entry;
    bool link = false;
    std::optional<net::Download> file;
    bool executable = false;
  };
  util::LastByKey<Made> made;
  for (const auto& [key, entry] : files.items()) {  // ascending byte order of the keys
    // A bad key anywhere fails the whole plan before anything is written.
    PELLUX_TRY(auto relative, detail::checked_relative(key));
    const std::string* type = text_member(entry, "type");
    const std::filesystem::path target = root / relative;
    // An entry without a text type is skipped, but only after its key has been checked.
    if (type == nullptr) continue;
    Made next;
    if (*type == "file") {
      // Each step becomes null when a level is missing or not an object, so any gap gives the same
      // missing-raw error.
      const nlohmann::json* raw = entry.is_object() ? &entry : nullptr;
      raw = raw ? member(*raw, "downloads") : nullptr;
      raw = raw ? member(*raw, "raw") : nullptr;
      if (raw == nullptr) return fail(ErrorKind::Invalid, "Entrée Java sans téléchargement raw");
      const std::string* url = text_member(*raw, "url");
      if (url == nullptr) return fail(ErrorKind::Invalid, "URL Java absente");
      next.entry = {key, relative, false, {}};
      next.file = net::Download{*url, target, detail::sha1_of(*raw), detail::size_of(*raw)};
      const nlohmann::json* executable = member(entry, "executable");
      // Only a JSON true marks the file executable; the text "true" does not.
      next.executable = executable != nullptr && executable->is_boolean() && executable->get<bool>();
    } else if (*type == "directory") {
      next.entry = {key, relative, true, {}};
    } else if (*type == "link") {
      const std::string* link_target = text_member(entry, "target");
      // A link without a text target is skipped rather than failing the plan.
      if (link_target == nullptr) continue;
      next.entry = {key, relative, false, *link_target};
      next.link = true;
    } else {
      continue;
    }
    // Keyed by the guarded path's text, not by the raw key.
    made.add(relative.native(), std::move(next));
  }
  RuntimePlan plan;
  // Links go to their own list and are made last; files and folders become places, and files also
  // become downloads.
  for (Made& m : made.entries) {
    if (m.link) {
      plan.links.push_back(std::move(m.entry));
      continue;
    }
    // Dereferencing is sound because only the file branch sets executable, and that branch always
    // sets file.
    if (m.executable) plan.executables.push_back(m.file->destination);
    if (m.file) plan.files.push_back(std::move(*m.file));
    plan.places.push_back(std::move(m.entry));
  }
  return plan;
}

// Makes the folders and the files' folders, each checked on disk as it is made; a file's own
// place must not be a link either (the download would read and the mode change follow it).
Status prepare_runtime_places(int root_fd, const RuntimePlan& plan) {
  // Runs before any download, so every file's folder exists and no file place is a link when
  // writing starts.
  for (const RuntimeEntry& place : plan.places) {
    if (place.folder) {
      PELLUX_CHECK(folder_beneath(root_fd, place.relative, place.key));
      continue;
    }
    PELLUX_TRY(auto folder, folder_beneath(root_fd, place.relative.parent_path(), place.key));
    struct stat st;
    // fstatat relative to the folder descriptor with AT_SYMLINK_NOFOLLOW: a missing file is fine,
    // but an existing link is refused.
    if (::fstatat(folder.get(), place.relative.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return dangerous_key(place.key);
    }
  }
  return {};
}

// Made in its folder as that folder is on disk now (after the links before it), and only when its
// target stays inside from there; a link leading out is skipped.
Status make_runtime_link(int root_fd, const RuntimeEntry& link) {
  const auto target = inside_link_target(link.relative, link.link_target);
  // A target that leads out is skipped with success, not with an error.
  if (!target) return {};
  PELLUX_TRY(auto folder, folder_beneath(root_fd, link.relative.parent_path(), link.key));
  const std::string name = link.relative.filename().string();
  struct stat st;
  // For an existing entry: an identical link is kept, a different link or a file is unlinked and
  // remade, and a folder is left in place, so symlinkat then fails with an I/O error.
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      std::array<char, 4096> buffer;
      // readlinkat does not add a terminator, so exactly n bytes are compared with the target.
      const ssize_t n = ::readlinkat(folder.get(), name.c_str(), buffer.data(), buffer.size());
      if (n >= 0 && std::string_view(buffer.data(), static_cast<std::size_t>(n)) == target->native()) return {};
    }
    if (!S_ISDIR(st.st_mode) && ::unlinkat(folder.get(), name.c_str(), 0) != 0) return util::io_error(errno);
  }
  if (::symlinkat(target->c_str(), folder.get(), name.c_str()) != 0) return util::io_error(errno);
  return {};
}

}  // namespace detail

namespace {

Result<records::JavaDetection> download_runtime(const jobs::Job& job, const JavaRequirement& need) {
  const std::string major = std::to_string(need.major);
  // Progress runs under the java stage: 0/1 here, file counts during the transfer, and 1/1 at the
  // end.
  job.progress({"java", 0, 1, "Téléchargement automatique de Java " + major + " pour Minecraft…"});
  PELLUX_TRY(auto index, net::http_get_json(net::service_url(net::Service::MojangLauncherMeta,
                                                             std::string(kJavaRuntimeIndexPath)),
                                            job.stop()));
  // Index layout: platform, then component, then an array of offers; only the first offer is used.
  const nlohmann::json* platform = member(index, kJavaRuntimePlatform);
  const nlohmann::json* offers = platform ? member(*platform, need.component) : nullptr;
  // A missing or wrongly shaped entry and an empty offer list give different NotFound texts.
  if (offers == nullptr || !offers->is_array()) return fail(ErrorKind::NotFound, runtime_unavailable(need));
  if (offers->empty()) {
    return fail(ErrorKind::NotFound,
                "Aucun runtime Java " + major + " disponible pour " + std::string(kJavaRuntimePlatform) + ".");
  }
  const nlohmann::json* manifest_ref = member(offers->front(), "manifest");
  const std::string* manifest_url = manifest_ref ? text_member(*manifest_ref, "url") : nullptr;
  if (manifest_url == nullptr) return fail(ErrorKind::Invalid, "Manifest du runtime Java invalide");
  PELLUX_TRY(auto manifest, net::http_get_json(*manifest_url, job.stop()));
  const nlohmann::json* files = member(manifest, "files");
  if (files == nullptr || !files->is_object()) return fail(ErrorKind::Invalid, "Manifest Java sans fichiers");

  PELLUX_TRY(auto runtimes, runtimes_dir());
  const std::filesystem::path root = runtimes / need.component;
  // A link in place of the runtime folder goes (never what it leads to): nothing is written through it.
  if (is_link(root)) PELLUX_CHECK(util::remove_tree(root));
  PELLUX_CHECK(detail::create_folder(root));
  // The plan is made before the root is opened, so a bad manifest fails before any entry is
  // written.
  PELLUX_TRY(auto plan, detail::plan_runtime(*files, root));
  // O_NOFOLLOW refuses a root that became a link after the check above; folders and links are then
  // made relative to this descriptor.
  util::UniqueFd root_fd = util::open_fd(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!root_fd) return util::io_error(errno);
  PELLUX_CHECK(detail::prepare_runtime_places(root_fd.get(), plan));
  // Removes stale temporaries from a killed earlier download out of each file's folder before the
  // transfers begin.
  detail::sweep_install_temporaries(plan.files);

  // At least 1, so progress never shows a total of 0 for a manifest with no files.
  const std::uint64_t total = plan.files.empty() ? 1 : plan.files.size();
  net::TransferOptions transfer;
  transfer.on_entry_done = [&](std::size_t done) {
    // Reports every tenth file and the last one: with 25 files, that is 10, 20 and 25.
    if (done % 10 != 0 && done != total) return;
    std::string message = "Java " + major + "… " + std::to_string(done) + "/" + std::to_string(total);
    job.progress({"java", done, total, std::move(message)});
  };
  // The job's stop reaches the transfer's waits, so the exit can end a long download early.
  transfer.stop = job.stop();
  PELLUX_CHECK(net::run_downloads(plan.files, transfer));
  for (const auto& file : plan.executables) {
    // Also for a file that was already in place: an earlier run may have lost the mode.
    if (::chmod(file.c_str(), 0755) != 0) return util::io_error(errno);
  }
  for (const auto& link : plan.links) PELLUX_CHECK(detail::make_runtime_link(root_fd.get(), link));

  // The probe is what confirms the install: a java that is missing or cannot run after the
  // download gives NotFound.
  PELLUX_TRY(auto java, runtime_java_path(need.component));
  auto probed = probe_java_version(java.string());
  if (!probed) {
    return fail(ErrorKind::NotFound, "Java " + major + " a été téléchargé mais java.exe est introuvable.");
  }
  // A runtime of the wrong major is refused rather than returned.
  if (probed->major != need.major) {
    return fail(ErrorKind::Invalid, "Runtime Java incorrect: Java " + std::to_string(probed->major) +
                                        " détecté, Java " + major + " requis.");
  }
  job.progress({"java", 1, 1, "Java " + major + " prêt."});
  return probed;
}

}  // namespace

// Used only when the version document names no component; any major not listed here, including 0,
// maps to jre-legacy.
std::string_view default_java_component(std::uint32_t major) {
  switch (major) {
    case 16: return "java-runtime-alpha";
    case 17: return "java-runtime-gamma";
    case 21: return "java-runtime-delta";
    case 25: return "java-runtime-epsilon";
    default: return "jre-legacy";
  }
}

// With no javaVersion, the default JavaRequirement is returned untouched.
JavaRequirement required_java(const nlohmann::json& version) {
  const nlohmann::json* java = member(version, "javaVersion");
  if (java == nullptr) return {};
  JavaRequirement need;
  const nlohmann::json* major = member(*java, "majorVersion");
  // Whole numbers only: a text, a negative number, a fraction or an exponent counts as absent.
  if (major != nullptr && major->is_number_unsigned()) {
    need.major = static_cast<std::uint32_t>(major->get<std::uint64_t>());
  } else if (major != nullptr && major->is_number_integer() && major->get<std::int64_t>() >= 0) {
    need.major = static_cast<std::uint32_t>(major->get<std::int64_t>());
  }
  const std::string* component = text_member(*java, "component");
  // The fallback component follows the parsed major, which keeps its default when majorVersion is
  // unusable.
  need.component = component ? *component : std::string(default_java_component(need.major));
  return need;
}

Result<std::filesystem::path> runtime_java_path(std::string_view component) {
  // The component is checked before any path is built, so a name like ../x never reaches the data
  // folder.
  PELLUX_CHECK(detail::check_plain_name(component));
  PELLUX_TRY(auto runtimes, runtimes_dir());
  return runtimes / std::string(component) / "bin" / "java";
}

std::uint32_t java_major_of(std::string_view version) {
  // Two schemes: 1.x takes the part after "1.", so 1.8.0_392 gives 8; other versions take the text
  // before the first . or -, so 17.0.8 gives 17 and 21-ea gives 21.
  std::string_view part;
  if (version.starts_with("1.")) {
    std::string_view rest = version.substr(2);
    part = rest.substr(0, rest.find('.'));
  } else {
    part = version.substr(0, version.find_first_of(".-"));
  }
  // A leading + is dropped; an empty part, a non-digit, or a value beyond 32 bits gives 0.
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value stays below 2^32 before the next multiply and the
    // 64-bit product cannot overflow.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

Result<records::JavaDetection> probe_java_version(const std::string& program) {
  platform::SpawnOptions options;
  options.program = program;
  options.args = {"-version"};
  options.input = platform::StreamMode::Null;
  PELLUX_TRY(auto run, platform::run_captured(std::move(options), std::chrono::milliseconds(probe_limit_ms.load()),
                                              kProbeOutputLimit));
  // Only a timeout or a failed spawn counts as failure; any finished run is reported as found,
  // whatever its exit status or output.
  if (run.timed_out) return fail(ErrorKind::Other, "Java ne répond pas: " + program);
  // The error stream comes first because java -version prints there; both streams are decoded
  // lossily, so bad bytes cannot fail the probe.
  const std::string text = util::utf8_lossy(run.error) + util::utf8_lossy(run.output);
  records::JavaDetection found;
  found.found = true;
  found.path = program;
  // Without a quoted version, the first output line is used as the version text and parsed for its
  // major.
  found.version = quoted_version(text).value_or(first_line(text));
  found.major = java_major_of(found.version);
  return found;
}

Result<records::JavaDetection> ensure_java_runtime(const jobs::Job& job, const nlohmann::json& version,
                                                   std::string_view configured_path) {
  const JavaRequirement need = required_java(version);
  // A blank configured path goes straight to the managed runtime.
  if (!util::is_unicode_blank(configured_path)) {
    if (auto configured = probe_java_version(std::string(configured_path))) {
      // A configured Java of the right major wins, a wrong major is logged before falling through,
      // and a failed probe falls through silently.
      if (configured->major == need.major) return configured;
      emit_minecraft_log(job.sink(), std::string(kConsoleTag) + " Java configuré = " + std::to_string(configured->major) +
                                   ", Minecraft demande Java " + std::to_string(need.major) +
                                   ". Téléchargement du runtime Pellux adapté.\n");
    }
  }
  // The component names a folder of ours: one plain name, checked before the folder is used.
  if (!detail::check_plain_name(need.component).ok()) return fail(ErrorKind::Invalid, runtime_unavailable(need));
  PELLUX_TRY(auto java, runtime_java_path(need.component));
  std::error_code ec;
  // The error_code overload: an error here counts as absent and leads to a download.
  if (std::filesystem::exists(java, ec)) {
    auto existing = probe_java_version(java.string());
    // An existing runtime is reused only when its probe gives the required major; otherwise this
    // component's folder is removed.
    if (existing && existing->major == need.major) return existing;
    // Stale: only this component's folder goes, never through a link.
    PELLUX_TRY(auto runtimes, runtimes_dir());
    (void)util::remove_tree(runtimes / need.component);
  }
  return download_runtime(job, need);
}

records::JavaDetection detect_java_runtimes(std::string_view configured_path) {
  // Order of preference: the configured path, then JAVA_HOME/bin/java when that variable is valid
  // UTF-8, then plain java. The first probe that succeeds wins, and an empty detection is returned
  // when none does.
  std::vector<std::string> candidates;
  if (!util::is_unicode_blank(configured_path)) candidates.emplace_back(configured_path);
  if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && util::is_valid_utf8(home)) {
    candidates.push_back((std::filesystem::path(home) / "bin" / "java").string());
  }
  candidates.emplace_back("java");
  for (const auto& candidate : candidates) {
    if (auto found = probe_java_version(candidate)) return std::move(found).value();
  }
  return {};
}

namespace seams {
// Stores milliseconds in the shared atomic; the next probe uses them, and reset restores
// kJavaProbeTimeLimit.
void set_java_probe_time_limit(std::chrono::milliseconds limit) { probe_limit_ms = limit.count(); }
void reset_java_probe_time_limit() { probe_limit_ms = kJavaProbeTimeLimit.count(); }
}  // namespace seams

}  // namespace pellux::minecraft
