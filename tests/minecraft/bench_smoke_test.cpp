// The install benchmark runs end to end on a small version and prints its fields.
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// status stays -1 when popen fails or the benchmark does not exit normally; lines holds its
// standard output, one entry per line without the newline.
struct BenchRun {
  int status = -1;
  std::vector<std::string> lines;
};

BenchRun bench(const std::string& args) {
  BenchRun run;
  // The benchmark path is a string literal from the build, single-quoted for the shell; args
  // follows unquoted, so the shell splits it into separate arguments.
  std::string line = "'" PELLUX_INSTALL_VANILLA_BENCH "' " + args;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  // A line longer than 511 bytes would arrive in several pieces and count as several entries.
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    run.lines.push_back(text);
  }
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(InstallVanillaBench, PrintsBothRunsAndTheFloor) {
  const std::string load = R"(load=\d+\.\d+/\d+\.\d+/\d+\.\d+)";
  const std::regex install(R"((fresh|repeat) ours wall_ms=(\d+) files=(\d+) requests=(\d+) bytes=(\d+) peak_rss_kib=(\d+) )" + load);
  const std::regex sha1sum8(R"(repeat sha1sum8 wall_ms=\d+ )" + load);
  const std::regex floor(R"(fresh floor wall_ms=\d+ curl_ms=\d+ sha1sum_ms=\d+ )" + load);
  const std::regex ratio(R"(ratio fresh=\d+\.\d\d repeat=\d+\.\d\d peak_mib=\d+\.\d)");
  for (const char* mode : {"--floor", "--sequential"}) {
    SCOPED_TRACE(mode);
    BenchRun run = bench(std::string("--objects 50 --total-mib 4 --delay-ms 1 ") + mode);
    EXPECT_EQ(run.status, 0);
    const bool with_floor = std::string(mode) == "--floor";
    // The mirror line plus the fresh and repeat installs; --floor adds the sha1sum8, floor and
    // ratio lines.
    ASSERT_EQ(run.lines.size(), with_floor ? 6u : 3u);
    EXPECT_EQ(run.lines[0], "mirror objects=50 total_mib=4 delay_ms=1");
    // The matches point into run.lines, which is not changed again, so m[1] stays valid after the
    // loop.
    std::smatch m[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(std::regex_match(run.lines[i + 1], m[i], install)) << run.lines[i + 1];
      EXPECT_EQ(m[i][1].str(), i == 0 ? "fresh" : "repeat");
      EXPECT_EQ(m[i][3].str(), "103");  // the client, the 52 libraries that apply here, 50 objects
    }
    // The second run finds every file in place: the manifest, the version file and the index.
    EXPECT_EQ(m[1][4].str(), "3");
    if (with_floor) {
      EXPECT_TRUE(std::regex_match(run.lines[3], sha1sum8)) << run.lines[3];
      EXPECT_TRUE(std::regex_match(run.lines[4], floor)) << run.lines[4];
      EXPECT_TRUE(std::regex_match(run.lines[5], ratio)) << run.lines[5];
    }
  }
}

}  // namespace
