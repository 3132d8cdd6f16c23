// Child processes: streams, working folder, environment, inherited descriptors, process groups,
// exit statuses and the bounded captured run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::platform {
namespace {

using namespace std::chrono_literals;

// The script runs under /bin/sh -c with its input set to Null, so a child that reads stdin sees
// end of file instead of waiting.
SpawnOptions shell(std::string script) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  options.input = StreamMode::Null;
  return options;
}

// The default output limit is 1 << 20, which is 1048576 bytes per stream.
Result<CapturedRun> capture(SpawnOptions options, std::optional<std::chrono::milliseconds> limit = std::nullopt,
                            std::size_t output_limit = 1 << 20) {
  return run_captured(std::move(options), limit, output_limit);
}

// True once the process is gone or a zombie waiting for its (new) parent to reap it.
bool process_ended(pid_t pid) {
  // The check polls 400 times, 5 ms apart, which gives about two seconds before it reports the
  // process as still running.
  for (int i = 0; i < 400; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The state letter follows the last ')', because the command name in parentheses may itself
    // hold ')' or spaces. For "12 (sh) Z 1", the ')' sits at 6 and the state at 8.
    auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(Process, PipesBothOutputsAndReportsTheExitCode) {
  // The exit code 3 is kept in code and counts as no success, and no time limit is involved.
  auto run = capture(shell("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, "out\n");
  EXPECT_EQ(run->error, "err\n");
  ASSERT_TRUE(run->status.code.has_value());
  EXPECT_EQ(*run->status.code, 3);
  EXPECT_FALSE(run->status.success());
  EXPECT_FALSE(run->timed_out);
}

TEST(Process, BareNameIsLookedUpInPathAndAPathIsNot) {
  SpawnOptions bare = shell("echo $0");
  bare.program = "sh";
  auto run = capture(bare);
  ASSERT_TRUE(run.ok()) << run.error();
  // A bare name is looked up in PATH, and $0 shows that argv[0] stays "sh" as given.
  EXPECT_EQ(run->output, "sh\n");  // argv[0] is the program as given

  // A missing program gives NotFound, whether it was named bare or by path.
  for (std::string program : {"pellux-no-such-program", "/nonexistent/pellux"}) {
    SpawnOptions missing;
    missing.program = program;
    auto spawned = spawn_process(missing);
    ASSERT_FALSE(spawned.ok()) << program;
    EXPECT_EQ(spawned.kind(), ErrorKind::NotFound) << program;
  }
}

TEST(Process, WorkingFolderEnvironmentAndRelativeProgram) {
  testing::TempDataHome temp;
  auto work = temp.root() / "work dir";
  std::filesystem::create_directories(work);
  SpawnOptions options = shell("pwd; echo \"[$PELLUX_A][$HOME]\"");
  options.working_dir = work;
  // The given environment replaces the whole environment, so HOME expands empty. The value with a
  // space arrives as one entry.
  options.environment = std::vector<std::string>{"PELLUX_A=one two", "PATH=/usr/bin:/bin"};
  auto run = capture(options);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, work.string() + "\n[one two][]\n");

  // A relative program path names a file from the launcher's folder, not the child's.
  auto here = std::filesystem::current_path();
  // The launcher's folder becomes / so "bin/sh" can only resolve to /bin/sh from there, while the
  // child runs in work.
  std::filesystem::current_path("/");
  SpawnOptions relative = shell("pwd");
  relative.program = "bin/sh";
  relative.working_dir = work;
  auto relative_run = capture(relative);
  // The folder is restored before any assertion, so a failure cannot leave the process in /.
  std::filesystem::current_path(here);
  ASSERT_TRUE(relative_run.ok()) << relative_run.error();
  EXPECT_EQ(relative_run->output, work.string() + "\n");
}

TEST(Process, NoLauncherDescriptorBeyondTheStandardStreamsIsInherited) {
  // Opened without close-on-exec, as a careless library would: a low and a high number.
  int leaked = ::open("/dev/null", O_RDONLY);
  // It must land above the standard streams to test inheritance.
  ASSERT_GE(leaked, 3);
  // A copy at 200 covers a high descriptor number as well as a low one.
  ASSERT_EQ(::dup2(leaked, 200), 200);
  const std::string probe = "for n in 0 1 2 " + std::to_string(leaked) +
                            " 200; do if [ -e /proc/self/fd/$n ]; then echo \"$n open\"; else echo \"$n closed\"; fi; done";
  auto run = capture(shell(probe));
  ::close(leaked);
  ::close(200);
  ASSERT_TRUE(run.ok()) << run.error();
  // Only 0, 1 and 2 reach the child; both leaked numbers are closed in it.
  EXPECT_EQ(run->output, "0 open\n1 open\n2 open\n" + std::to_string(leaked) + " closed\n200 closed\n");
}

TEST(Process, NullInputGivesEndOfFileAndInheritKeepsTheLaunchersStream) {
  SpawnOptions options = shell("cat; echo end");
  auto run = capture(options);
  ASSERT_TRUE(run.ok()) << run.error();
  // cat meets end of file at once on the Null input, so only "end" is printed.
  EXPECT_EQ(run->output, "end\n");

  // A piped input is handed to the caller.
  SpawnOptions piped = shell("read line; echo \"got $line\"");
  piped.input = StreamMode::Pipe;
  piped.output = StreamMode::Pipe;
  auto child = spawn_process(piped);
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(child->input);
  ASSERT_EQ(::write(child->input.get(), "hello\n", 6), 6);
  // Closing the write end gives the child end of file after the one line, so read returns.
  child->input.reset();
  std::string out;
  char buffer[64];
  // The loop reads until end of file, which comes once the child exits and closes its output.
  for (ssize_t got; (got = ::read(child->output.get(), buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  EXPECT_EQ(out, "got hello\n");
  auto status = wait_process(child->pid);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->success());
  // The error stream was left at its default, so the caller gets no handle for it.
  EXPECT_FALSE(child->error);  // inherited, not piped
}

TEST(Process, ChildLeadsItsOwnGroupOrSession) {
  // The child always leads its own process group. Only with new_session does it also lead a new
  // session; otherwise it shares the launcher's.
  for (bool session : {false, true}) {
    SpawnOptions options;
    options.program = "sleep";
    options.args = {"30"};
    options.new_session = session;
    auto child = spawn_process(options);
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(::getpgid(child->pid), child->pid);
    if (session) EXPECT_EQ(::getsid(child->pid), child->pid);
    else EXPECT_EQ(::getsid(child->pid), ::getsid(0));
    ::kill(child->pid, SIGTERM);
    auto status = wait_process(child->pid);
    ASSERT_TRUE(status.ok()) << status.error();
    // Death by signal is reported in signal, with no exit code.
    EXPECT_FALSE(status->code.has_value());
    ASSERT_TRUE(status->signal.has_value());
    EXPECT_EQ(*status->signal, SIGTERM);
  }
}

TEST(Process, IgnoredSignalsOfTheLauncherAreNotPassedOn) {
  struct sigaction old_action {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &old_action);
  // The 10 s limit bounds the run in case the signal is ignored after all.
  auto run = capture(shell("kill -TERM $$; sleep 5"), 10s);
  ::sigaction(SIGTERM, &old_action, nullptr);
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_TRUE(run->status.signal.has_value());
  EXPECT_EQ(*run->status.signal, SIGTERM);
}

TEST(Process, FullPipesNeverBlockAndOutputsStopAtTheLimit) {
  // Far beyond a pipe's buffer on both streams, interleaved.
  auto run = capture(shell("for i in 1 2 3 4 5 6 7 8; do head -c 100000 /dev/zero; head -c 100000 /dev/zero >&2; done;"
                           " echo done >&2"),
                     std::nullopt, 1000);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output.size(), 1000u);
  EXPECT_EQ(run->error.size(), 1000u);
  // The child ran to its end, so everything past 1000 bytes was read and dropped instead of left
  // to block the child.
  EXPECT_TRUE(run->status.success());  // the rest was read and dropped, the child ran to its end

  // 300000 bytes fit under the default 1048576 limit, so both streams come back whole.
  auto whole = capture(shell("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->output.size(), 300000u);
  EXPECT_EQ(whole->error.size(), 300000u);
}

TEST(Process, TimeLimitKillsTheWholeGroup) {
  // The child and a grandchild both hang; the child prints the grandchild's id first.
  auto run = capture(shell("sleep 30 & echo $!; wait"), 300ms);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->timed_out);
  ASSERT_TRUE(run->status.signal.has_value());
  // The time limit kills with SIGKILL.
  EXPECT_EQ(*run->status.signal, SIGKILL);
  pid_t grandchild = std::atoi(run->output.c_str());
  ASSERT_GT(grandchild, 0);
  // The grandchild is killed too, because the signal goes to the whole group. A zombie counts as
  // ended, since its reaping is left to its new parent.
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(Process, ReadingStopsAtTheLimitWhenAGrandchildHoldsThePipes) {
  // The child exits at once, but its background job keeps both outputs open.
  auto run = capture(shell("sleep 30 & echo $!"), 300ms);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->timed_out);
  ASSERT_TRUE(run->status.code.has_value());
  // The limit stopped the reading: timed_out is set, yet the exit status is the child's own 0.
  EXPECT_EQ(*run->status.code, 0);
  pid_t grandchild = std::atoi(run->output.c_str());
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST(Process, AChildThatClosesItsOutputsIsStillBoundByTheLimit) {
  // The child closes both outputs at once, so the pipes hit end of file early; the limit still
  // applies to the running child.
  auto run = capture(shell("exec >&- 2>&-; sleep 30"), 300ms);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->timed_out);
  ASSERT_TRUE(run->status.signal.has_value());
  EXPECT_EQ(*run->status.signal, SIGKILL);
}

TEST(Process, EnvironmentWithoutLeavesOutOnlyTheNamedEntries) {
  ::setenv("PELLUX_DROP_ME", "1", 1);
  ::setenv("PELLUX_DROP_ME_NOT", "2", 1);
  // A name that is not set, like NO_SUCH_NAME, is skipped without error.
  auto env = environment_without({"PELLUX_DROP_ME", "NO_SUCH_NAME"});
  ::unsetenv("PELLUX_DROP_ME");
  ::unsetenv("PELLUX_DROP_ME_NOT");
  auto has = [&](const std::string& entry) { return std::find(env.begin(), env.end(), entry) != env.end(); };
  EXPECT_FALSE(has("PELLUX_DROP_ME=1"));
  // A name that merely starts with a dropped one is kept, so matching is on the whole name.
  EXPECT_TRUE(has("PELLUX_DROP_ME_NOT=2"));
  EXPECT_TRUE(has(std::string("PATH=") + ::getenv("PATH")));
}

}  // namespace
}  // namespace pellux::platform
