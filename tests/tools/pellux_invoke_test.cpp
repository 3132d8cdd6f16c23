// pellux-invoke runs one command through the dispatcher and prints its answer.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_data_home.hpp"

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun invoke(const std::string& data_home, const std::string& command, const std::string& args) {
  std::string line = "env -u DISPLAY XDG_DATA_HOME='" + data_home + "' '" PELLUX_INVOKE_TOOL "' '" + command +
                     "' '" + args + "' 2>/dev/null";
  ToolRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PelluxInvoke, PrintsTheAnswerOfOneCommand) {
  pellux::testing::TempDataHome home;
  const std::string dir = home.root().string();
  struct Case {
    const char* command;
    const char* args;
    const char* out;
    int status;
  } cases[] = {
      {"get_version", "{}", "OK \"1.1.3\"\n", 0},
      {"pause_modrinth_download", R"({"paused":true})", "ERR \"Aucun téléchargement Modrinth en cours\"\n", 1},
      {"pause_modrinth_download", R"({"paused":"oui"})",
       "ERR \"invalid args `paused` for command `pause_modrinth_download`: invalid type: string \\\"oui\\\", "
       "expected a boolean\"\n",
       1},
      {"install_instance", R"({"id":"x"})", "ERR \"Fonction pas encore disponible.\"\n", 1},
      {"pellux_skins_url_data", R"({"url":"HTTPS://x"})", "ERR \"URL de skin invalide.\"\n", 1},
      {"get_Version", "{}", "ERR \"command get_Version not found\"\n", 1},
  };
  for (const Case& c : cases) {
    ToolRun run = invoke(dir, c.command, c.args);
    EXPECT_EQ(run.out, c.out) << c.command << " " << c.args;
    EXPECT_EQ(run.status, c.status) << c.command;
  }
}

}  // namespace
