/*
 * Spawns children with posix_spawn, routing each standard stream as SpawnOptions asks and closing
 * every other descriptor. It also resets the signal mask and dispositions, and puts the child at
 * the head of its own group or session. run_captured builds on spawn_process: it polls both output
 * pipes until they close or the deadline passes, then reaps the child, killing its group if time
 * ran out. A scope guard kills and reaps on any early return. process_start_time reads /proc, and
 * environment_without filters `environ`.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace pellux::platform {
namespace {

// ENOENT and ENOTDIR become NotFound; every other code is Other, with strerror's text.
Error system_error(int code) {
  return fail(code == ENOENT || code == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Other, std::strerror(code));
}

// posix_spawn's C objects, destroyed on every path.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Sets up one standard stream of the child; for a pipe, `parent_end` receives the launcher's end
// and `child_end` the one the child gets (both close-on-exec: only the dup2 copy survives).
// Answers 0 or an errno.
int add_stream(SpawnActions& spawn, StreamMode mode, int target, util::UniqueFd& parent_end,
               util::UniqueFd& child_end) {
  switch (mode) {
    case StreamMode::Inherit:
      return 0;
    case StreamMode::Null:
      return posix_spawn_file_actions_addopen(&spawn.actions, target, "/dev/null",
                                              target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case StreamMode::Pipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return errno;
      // fds[0] is the read end and fds[1] the write end: for stdin the launcher keeps the write
      // end, for stdout and stderr the read end.
      const bool child_reads = target == STDIN_FILENO;
      parent_end.reset(fds[child_reads ? 1 : 0]);
      child_end.reset(fds[child_reads ? 0 : 1]);
      // `child_end` must stay open until posix_spawn runs; spawn_process holds it in a local that
      // closes when it returns.
      return posix_spawn_file_actions_adddup2(&spawn.actions, child_end.get(), target);
    }
  }
  return EINVAL;
}

// The pointers point into `texts`, which must outlive the result unchanged; the trailing nullptr
// ends the array as exec expects.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

void kill_group(pid_t pid) {
  // The child leads its group (or session), so this also ends whatever it started.
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
}

}  // namespace

Result<ChildProcess> spawn_process(const SpawnOptions& options) {
  if (options.program.empty()) return fail(ErrorKind::Invalid, std::strerror(ENOENT));
  const bool search_path = options.program.find('/') == std::string::npos;
  // A relative path means the launcher's folder, not the child's working folder.
  std::string program = options.program;
  // With posix_spawn the chdir action runs before the path is resolved, so "bin/tool" is made
  // absolute against the launcher's folder first; if that fails it stays relative.
  if (!search_path && program.front() != '/') {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(program, ec);
    if (!ec) program = absolute.string();
  }

  SpawnActions spawn;
  ChildProcess child;
  util::UniqueFd input_child, output_child, error_child;
  // A failure returns early; pipes already made close with `child` and the locals.
  if (int rc = add_stream(spawn, options.input, STDIN_FILENO, child.input, input_child)) return system_error(rc);
  if (int rc = add_stream(spawn, options.output, STDOUT_FILENO, child.output, output_child)) return system_error(rc);
  if (int rc = add_stream(spawn, options.error, STDERR_FILENO, child.error, error_child)) return system_error(rc);
  if (options.working_dir) {
    if (int rc = posix_spawn_file_actions_addchdir_np(&spawn.actions, options.working_dir->c_str()))
      return system_error(rc);
  }
  // Nothing of the launcher beyond the standard streams: no socket, lock or pipe of another child.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3)) return system_error(rc);

  // An empty SETSIGMASK set unblocks every signal in the child, whatever the spawning thread
  // blocked.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child's own pid its group id, which kill_group's `-pid` relies on.
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
  }
  posix_spawnattr_setflags(&spawn.attributes, flags);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&spawn.attributes, &empty);
  // Signals the launcher ignores (a broken pipe, for one) would stay ignored across exec.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);

  std::vector<std::string> argv_texts;
  argv_texts.reserve(options.args.size() + 1);
  // argv[0] keeps the caller's text, not the absolutized path.
  argv_texts.push_back(options.program);
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  auto argv = c_strings(argv_texts);
  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  if (options.environment) {
    env_texts = *options.environment;
    envp = c_strings(env_texts);
  }
  // `env_texts` and `envp` stay alive until posix_spawn returns.
  char** env = options.environment ? envp.data() : environ;

  pid_t pid = -1;
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), env)
                       : posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), env);
  if (rc != 0) return system_error(rc);
  // The child ends of the pipes close as this returns, so end of file on `child.output` comes once
  // the child and its descendants close theirs.
  child.pid = pid;
  return child;
}

Result<ExitStatus> wait_process(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return system_error(errno);
  }
  ExitStatus out;
  // Without WUNTRACED waitpid reports only a terminated child, so one of code or signal is set.
  if (WIFEXITED(status)) out.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  return out;
}

Result<CapturedRun> run_captured(SpawnOptions options, std::optional<std::chrono::milliseconds> time_limit,
                                 std::size_t output_limit) {
  using Clock = std::chrono::steady_clock;
  options.output = StreamMode::Pipe;
  options.error = StreamMode::Pipe;
  const bool bounded = time_limit.has_value();
  // When unbounded, `deadline` is never consulted.
  const Clock::time_point deadline = Clock::now() + time_limit.value_or(std::chrono::milliseconds(0));
  PELLUX_TRY(ChildProcess child, spawn_process(options));
  // However this ends (an exception included), no child is left running or unreaped.
  bool reaped = false;
  util::ScopeExit cleanup([&] {
    if (!reaped) {
      kill_group(child.pid);
      (void)wait_process(child.pid);
    }
  });

  CapturedRun run;
  auto remaining_ms = [&]() -> int {
    if (!bounded) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Unbounded gives -1, so poll waits forever, and 0 means the deadline passed. Otherwise it is
    // the time left capped at 60 s, e.g. 150 ms left polls for 150.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
  };
  util::UniqueFd* fds[2] = {&child.output, &child.error};
  std::string* sinks[2] = {&run.output, &run.error};
  char buffer[16384];
  while (child.output || child.error) {
    int wait_ms = remaining_ms();
    if (wait_ms == 0) {
      run.timed_out = true;
      break;
    }
    pollfd polled[2];
    nfds_t count = 0;
    // Maps poll slots back to streams: with only stderr open, polled[0] is stderr and index_of[0]
    // is 1.
    int index_of[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      if (*fds[i]) {
        index_of[count] = i;
        polled[count++] = pollfd{fds[i]->get(), POLLIN, 0};
      }
    }
    int ready = poll(polled, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) continue;
      int i = index_of[k];
      ssize_t got = read(fds[i]->get(), buffer, sizeof buffer);
      // An interrupted read leaves the descriptor to be polled again.
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero is end of file; any other read error also stops reading that stream.
      if (got <= 0) {
        fds[i]->reset();
        continue;
      }
      std::string& sink = *sinks[i];
      // Reading continues past the limit so the child never blocks on a full pipe: with a limit of
      // 100 and 90 kept, a 16384-byte read appends 10.
      if (sink.size() < output_limit)
        sink.append(buffer, std::min(static_cast<std::size_t>(got), output_limit - sink.size()));
    }
  }
  // Both outputs closed: the child may still be running (it closed them, or it is about to exit).
  if (!bounded) {
    // Without a limit, block in waitpid until the child exits.
    reaped = true;
    PELLUX_TRY(run.status, wait_process(child.pid));
    return run;
  }
  while (!run.timed_out) {
    int status = 0;
    // With a limit, check with WNOHANG every 5 ms or less until the child exits or the deadline
    // comes.
    pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return system_error(errno);
    if (done == child.pid) {
      reaped = true;
      if (WIFEXITED(status)) run.status.code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.status.signal = WTERMSIG(status);
      return run;
    }
    int wait_ms = remaining_ms();
    if (wait_ms == 0) {
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 5)));
  }
  // The limit passed: end the group (while the leader is unreaped its id cannot be reused).
  kill_group(child.pid);
  // Marked before waiting so the guard never kills and waits a second time, even if this wait
  // fails.
  reaped = true;
  PELLUX_TRY(run.status, wait_process(child.pid));
  return run;
}

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  // The name (field 2) may hold blanks and parentheses: the fields after it start past the last ")".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // The text after ")" begins with the state, field 3.
  for (int number = 3; fields >> field; ++number) {
    // Z (zombie) and X (dead) are reported as no live process.
    if (number == 3 && (field == "Z" || field == "X")) return std::nullopt;
    if (number == 22) {
      std::uint64_t ticks = 0;
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
      // The field must be a whole decimal number; anything else gives none.
      if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
      return ticks;
    }
  }
  // Fewer than 22 fields: none.
  return std::nullopt;
}

std::vector<std::string> environment_without(const std::vector<std::string_view>& names) {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // An entry without "=" uses its whole text as the name; names match exactly, with case.
    std::string_view name = text.substr(0, text.find('='));
    if (std::find(names.begin(), names.end(), name) == names.end()) out.emplace_back(text);
  }
  return out;
}

}  // namespace pellux::platform
