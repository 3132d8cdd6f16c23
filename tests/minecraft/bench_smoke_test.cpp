// The install benchmark runs end to end on a small version and prints its fields.
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct BenchRun {
  int status = -1;
  std::vector<std::string> lines;
};

BenchRun bench(const std::string& args) {
  BenchRun run;
  std::string line = "'" PELLUX_INSTALL_VANILLA_BENCH "' " + args;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    run.lines.push_back(text);
  }
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(InstallVanillaBench, PrintsBothRunsInBothModes) {
  const std::regex fields(
      R"(run=([12]) files=(\d+) bytes=(\d+) requests=(\d+) wall_ms=(\d+) peak_rss_kib=(\d+))");
  for (const char* mode : {"", "--sequential"}) {
    SCOPED_TRACE(mode);
    BenchRun run = bench(std::string("--objects 50 --client-mib 1 --delay-ms 1 ") + mode);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 2u);
    std::smatch m[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(std::regex_match(run.lines[i], m[i], fields)) << run.lines[i];
      EXPECT_EQ(m[i][1].str(), std::to_string(i + 1));
      EXPECT_EQ(m[i][2].str(), "87");  // the client, 36 libraries, 50 objects
    }
    // The second run finds every file in place: the manifest, the version file and the index.
    EXPECT_EQ(m[1][4].str(), "3");
  }
}

}  // namespace
