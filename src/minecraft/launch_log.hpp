#pragma once
// The launch log, {instance game folder}/logs/pellux-launch-diagnostic.log: how the game was
// started, every line it printed and how it ended. It is also the session log that the log
// windows read back. One open file per launch, shared by the launch, the two output readers and
// the exit watcher; each line is written whole under its lock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/loader_type.hpp"
#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

inline constexpr std::string_view kLaunchLogName = "pellux-launch-diagnostic.log";

// The Java option variables that the launch log records and the game's environment lacks.
inline constexpr std::string_view kJavaOptionVariables[] = {"_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS",
                                                            "JDK_JAVA_OPTIONS"};

class LaunchLog {
 public:
  LaunchLog(util::UniqueFd file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  // The line and one line feed, in one piece; a failed write is ignored.
  void append_line(std::string_view line);

 private:
  std::mutex mutex_;
  util::UniqueFd file_;
  std::filesystem::path path_;
};
using LaunchLogHandle = std::shared_ptr<LaunchLog>;

// {game_dir}/logs/pellux-launch-diagnostic.log.
std::filesystem::path launch_log_path(const std::filesystem::path& game_dir);

// Creates `logs` (a failure there is ignored) and opens the log emptied, close-on-exec and in
// append mode: a session still writing to it after a newer launch emptied it writes at the new
// end. What is not a regular file of its own there (a link, a pipe) is replaced, never opened.
// Failure: "Diagnostic {path}: {system error}".
Result<LaunchLogHandle> open_launch_log(const std::filesystem::path& game_dir);

void append_launch_log_line(const LaunchLogHandle& log, std::string_view line);

// The header lines written before the start.
struct LaunchLogHeader {
  std::string instance_id;
  records::LoaderType loader = records::LoaderType::Vanilla;
  std::string minecraft_version;
  std::uint32_t java_major = 0;
  std::string java_path;
  std::filesystem::path working_dir;
  std::vector<std::string> args;  // unmasked: the header masks the tokens
};

// Lines 1 to 8: the time, the instance, the Java path, the working folder, the masked command
// line and the launcher's own value of each Java option variable (None / Some("…")).
void write_launch_log_header(const LaunchLogHandle& log, const LaunchLogHeader& header);
// The launcher's value of an environment variable; None also when it is not valid UTF-8.
std::optional<std::string> host_env_value(std::string_view name);

// The last header line: the started game's id, or why it could not start.
void write_launch_log_pid(const LaunchLogHandle& log, std::uint32_t pid);
void write_launch_log_spawn_error(const LaunchLogHandle& log, std::string_view error);

}  // namespace pellux::minecraft
