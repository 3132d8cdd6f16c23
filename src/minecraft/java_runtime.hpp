#pragma once
// The Java runtime of a game version: what it asks for, probing an executable, and choosing
// between the configured Java, a runtime downloaded earlier and a fresh download of Mojang's
// runtime into {data folder}/runtimes/{component}.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "minecraft/events.hpp"
#include "net/transfer.hpp"
#include "records/results.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Where Mojang's runtime index lives below its launcher metadata host (content-addressed).
inline constexpr std::string_view kJavaRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
// This host's key in the index.
inline constexpr std::string_view kJavaRuntimePlatform = "linux";
// How long a probe may run before its process group is killed.
inline constexpr std::chrono::milliseconds kJavaProbeTimeLimit{20'000};

struct JavaRequirement {
  std::uint32_t major = 8;
  std::string component = "jre-legacy";
};

// From the version file's `javaVersion`: `majorVersion` when a non-negative whole number (its low
// 32 bits), else 8; `component` when a text, else the default for the major. Never fails.
JavaRequirement required_java(const nlohmann::json& version);

// The component Mojang publishes for a major when the version file names none.
std::string_view default_java_component(std::uint32_t major);

// {data folder}/runtimes/{component}/bin/java. The component must be one plain name.
Result<std::filesystem::path> runtime_java_path(std::string_view component);

// Runs `program -version` (input from the null device, both outputs read, at most the probe time
// limit) and reads the version from `version "..."`, else from the first output line. A program
// that runs and ends is found, whatever it printed; failing to start or outliving the limit is a
// failure (its text is not meant for the player).
Result<records::JavaDetection> probe_java_version(const std::string& program);

// The version text's major: "1.8.0_392" gives 8, "17.0.9" 17, "21-ea" 21; 0 when unreadable.
std::uint32_t java_major_of(std::string_view version);

// The Java to run for `version`: the configured one when its major matches, else the downloaded
// runtime of the required component, downloaded first when missing or of another major.
// Failures: the texts of the index, manifest and downloads, and those of the runtime's own checks.
Result<records::JavaDetection> ensure_java_runtime(const jobs::Job& job, const nlohmann::json& version,
                                                   std::string_view configured_path);

// Any usable Java: the configured path, then $JAVA_HOME/bin/java, then "java" from PATH; the first
// that runs, whatever its major. Never fails (found false when none runs).
records::JavaDetection detect_java_runtimes(std::string_view configured_path);

namespace detail {

// One entry that makes something in the runtime folder, with its key and checked relative path.
struct RuntimeEntry {
  std::string key;
  std::filesystem::path relative;
  bool folder = false;      // a directory entry (else a file's place or a link)
  std::string link_target;  // links only
};

// What a runtime manifest's `files` asks for below `root`, read whole before anything is written.
struct RuntimePlan {
  std::vector<RuntimeEntry> places;  // folders and the files' places, in key order
  std::vector<net::Download> files;
  std::vector<std::filesystem::path> executables;
  std::vector<RuntimeEntry> links;
};

// Refuses ("Chemin absolu interdit: {}", "Chemin dangereux interdit: {}") a key that is not a
// plain relative path, and a file without its download.
Result<RuntimePlan> plan_runtime(const nlohmann::json& files, const std::filesystem::path& root);
// Makes the plan's folders and the files' folders below the open runtime folder, never through a
// link ("Chemin dangereux interdit: {}").
Status prepare_runtime_places(int root_fd, const RuntimePlan& plan);
// Makes one link in its folder as that folder is on disk now; one leading out is skipped.
Status make_runtime_link(int root_fd, const RuntimeEntry& link);

}  // namespace detail

namespace seams {
// Shortens the probe's time limit (tests only); `reset` restores the default.
void set_java_probe_time_limit(std::chrono::milliseconds limit);
void reset_java_probe_time_limit();
}  // namespace seams

}  // namespace pellux::minecraft
