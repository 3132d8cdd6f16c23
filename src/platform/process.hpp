#pragma once
// Child processes: posix_spawn with pipes, waiting on one pid, and a bounded captured run for
// short probes. A child never inherits a launcher descriptor beyond 0 to 2.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::platform {

enum class StreamMode { Inherit, Pipe, Null };

struct SpawnOptions {
  // A path, or a bare name looked up in PATH (posix_spawnp) when it holds no "/". A relative
  // path is taken from the launcher's working folder, not the child's.
  std::string program;
  // argv[1..]; argv[0] is `program`.
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_dir;
  // "NAME=value" entries; none keeps the launcher's own environment.
  std::optional<std::vector<std::string>> environment;
  StreamMode input = StreamMode::Inherit;
  StreamMode output = StreamMode::Inherit;
  StreamMode error = StreamMode::Inherit;
  // A new session (setsid) for a child that outlives the launcher; otherwise the child leads
  // its own process group, so a time limit can end it with everything it started.
  bool new_session = false;
};

struct ChildProcess {
  pid_t pid = -1;
  util::UniqueFd input;   // set when `input` was Pipe (close it to give the child end of file)
  util::UniqueFd output;  // set when `output` was Pipe
  util::UniqueFd error;   // set when `error` was Pipe
};

// Starts the child. The error text is the system's (strerror of posix_spawn's result, which
// glibc also uses for a failed exec).
Result<ChildProcess> spawn_process(const SpawnOptions& options);

struct ExitStatus {
  std::optional<int> code;    // set when the child exited
  std::optional<int> signal;  // set when a signal ended it
  bool success() const { return code && *code == 0; }
};

// waitpid on this pid only (never -1), retried on EINTR.
Result<ExitStatus> wait_process(pid_t pid);

struct CapturedRun {
  ExitStatus status;
  std::string output;
  std::string error;
  bool timed_out = false;
};

// Runs a child with both outputs piped (read together with poll, so a full pipe never blocks
// it), each kept up to `output_limit` bytes (the rest is read and dropped). Past `time_limit`
// the child's process group is killed, waited for, and `timed_out` is set.
Result<CapturedRun> run_captured(SpawnOptions options, std::optional<std::chrono::milliseconds> time_limit,
                                 std::size_t output_limit);

// When the live process `pid` started: field 22 of /proc/<pid>/stat (clock ticks after boot), which
// tells it from a later process given the same pid. None when no such process lives (one that
// ended and waits to be reaped counts as gone).
std::optional<std::uint64_t> process_start_time(pid_t pid);

// The launcher's environment as "NAME=value" entries, leaving out the given names.
std::vector<std::string> environment_without(const std::vector<std::string_view>& names);

}  // namespace pellux::platform
