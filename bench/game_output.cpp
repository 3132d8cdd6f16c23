// game_output: times the game-output reader on one long line.
//
//   game_output [--mib N]
//
// A writer thread sends a line of N MiB (default 40) and its line feed through a pipe, in 64 KiB
// writes, to the session's output reader, which writes it to a launch log in a scratch folder.
// Prints:
//
//   line_mib=… wall_ms=… cpu_ms=…
//
// wall_ms: from the first write to the end of the reader; cpu_ms: the process's user and system
// time over the same span (the writer's share is small). Both should grow in step with N.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "minecraft/launch_log.hpp"
#include "minecraft/session.hpp"
#include "support/scratch_dir.hpp"
#include "util/handles.hpp"

namespace {

long long cpu_ms() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const struct timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mib") == 0) mib = std::strtoul(argv[i + 1], nullptr, 10);
  }
  pellux::testing::ScratchDir scratch("pellux-bench");
  auto log = pellux::minecraft::open_launch_log(scratch.path());
  if (!log) {
    std::fprintf(stderr, "%s\n", log.error().c_str());
    return 1;
  }
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pellux::util::UniqueFd read_end(fds[0]);
  pellux::util::UniqueFd write_end(fds[1]);

  pellux::minecraft::GameSession session;
  session.log = *log;
  auto start = std::chrono::steady_clock::now();
  const long long cpu_start = cpu_ms();
  std::thread writer([&write_end, mib] {
    const std::string chunk(64 * 1024, 'x');
    for (std::size_t sent = 0; sent < mib * 1024 * 1024; sent += chunk.size()) {
      if (::write(write_end.get(), chunk.data(), chunk.size()) < 0) return;
    }
    (void)::write(write_end.get(), "\n", 1);
    write_end.reset();
  });
  pellux::minecraft::game_output_reader(session, std::move(read_end), pellux::minecraft::OutputStream::Stdout);
  writer.join();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("line_mib=%zu wall_ms=%lld cpu_ms=%lld\n", mib, static_cast<long long>(ms), cpu_ms() - cpu_start);
  return 0;
}
