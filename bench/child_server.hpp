#pragma once
// The benches' fixture server in a child process, so that its memory stays out of the figures,
// the kernel's peak resident size of this process, and the measured runs.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "net/http.hpp"
#include "support/fixture_server.hpp"
#include "support/peak_memory.hpp"
#include "util/result.hpp"

namespace pellux::bench {

// Deterministic filler bytes, different per seed.
inline std::string filler(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x);
  }
  return out;
}

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;  // 0 when the server did not start
  int quit_fd = -1;  // the child serves until this end closes
};

// Forks a child that builds its routes with `serve` on a fresh server and serves until stopped.
inline ServerProcess start_server(const std::function<void(testing::FixtureServer&)>& serve,
                                  testing::FixtureServer::Scheme scheme = testing::FixtureServer::Scheme::Http) {
  ServerProcess out;
  int ready[2];
  int quit[2];
  if (::pipe(ready) != 0 || ::pipe(quit) != 0) return out;
  out.pid = ::fork();
  if (out.pid < 0) return out;
  if (out.pid == 0) {
    ::close(ready[0]);
    ::close(quit[1]);
    testing::FixtureServer server(scheme);
    serve(server);
    int port = server.port();
    if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(1);
    ::close(ready[1]);
    char c;
    while (::read(quit[0], &c, 1) > 0) {
    }
    server.stop();
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(quit[0]);
  if (::read(ready[0], &out.port, sizeof out.port) != sizeof out.port) out.port = 0;
  ::close(ready[0]);
  out.quit_fd = quit[1];
  return out;
}

inline void stop_server(ServerProcess& server) {
  if (server.quit_fd >= 0) ::close(server.quit_fd);
  if (server.pid > 0) ::waitpid(server.pid, nullptr, 0);
}

using testing::peak_rss_kib;
using testing::reset_peak_rss;

// Two runs, cold then warm, each printed on one line: the files `run_once` answers, the bytes and
// requests the server at `base` counted, the wall time and the peak resident size. Answers the
// process status: 1 once a run or the server's figures fail.
inline int measure_runs(const std::string& base, const std::function<Result<std::uint64_t>()>& run_once) {
  for (int run = 1; run <= 2; ++run) {
    reset_peak_rss();
    auto start = std::chrono::steady_clock::now();
    auto files = run_once();
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    long rss = peak_rss_kib();
    auto stats = net::http_get_json(base + "/stats");
    if (!files || !stats) {
      std::fprintf(stderr, "run %d failed: %s\n", run, (!files ? files.error() : stats.error()).c_str());
      return 1;
    }
    std::printf("run=%d files=%llu bytes=%llu requests=%llu wall_ms=%lld peak_rss_kib=%ld\n", run,
                static_cast<unsigned long long>(*files),
                static_cast<unsigned long long>((*stats)["bytes"].get<std::uint64_t>()),
                static_cast<unsigned long long>((*stats)["requests"].get<std::uint64_t>()),
                static_cast<long long>(wall.count()), rss);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace pellux::bench
