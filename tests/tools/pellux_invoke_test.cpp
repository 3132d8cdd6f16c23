// pellux-invoke runs one command through the dispatcher and prints its answer.
#include <string>

#include <gtest/gtest.h>

#include "support/run_command.hpp"
#include "support/temp_data_home.hpp"

namespace {

pellux::testing::CommandRun invoke(const std::string& data_home, const std::string& command,
                                   const std::string& args) {
  return pellux::testing::run_command("env -u DISPLAY XDG_DATA_HOME='" + data_home + "' '" PELLUX_INVOKE_TOOL "' '" +
                                      command + "' '" + args + "' 2>/dev/null");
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
      {"get_version", "{}", "OK \"" PELLUX_VERSION "\"\n", 0},
      {"pause_modrinth_download", R"({"paused":true})", "ERR \"Aucun téléchargement Modrinth en cours\"\n", 1},
      {"pause_modrinth_download", R"({"paused":"oui"})",
       "ERR \"invalid args `paused` for command `pause_modrinth_download`: invalid type: string \\\"oui\\\", "
       "expected a boolean\"\n",
       1},
      {"install_instance", R"({"id":"x"})", "ERR \"Fonction pas encore disponible.\"\n", 1},
      {"get_Version", "{}", "ERR \"command get_Version not found\"\n", 1},
  };
  for (const Case& c : cases) {
    auto run = invoke(dir, c.command, c.args);
    EXPECT_EQ(run.output, c.out) << c.command << " " << c.args;
    EXPECT_EQ(run.status, c.status) << c.command;
  }
}

}  // namespace
