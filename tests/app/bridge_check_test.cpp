// The front-end build's check of the bridge against the command declaration: a copy of the bridge,
// changed as the case says, is compiled with the generated check, as the build does. (A renamed
// method is also a missing one, and the check names both.)
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/temp_data_home.hpp"

namespace {

namespace fs = std::filesystem;
using pellux::testing::read_file;

struct Output {
  int status = -1;
  std::string out;
};

Output shell(const std::string& command) {
  Output run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct Case {
  const char* what;
  const char* from;  // a text of ui/src/bridge/launcher.ts ...
  const char* to;    // ... replaced by this one
  bool compiles;
};

TEST(BridgeCheck, FailsWhenAMethodIsRenamedOrTakesAnArgumentItsCommandDoesNotRead) {
  const fs::path ui = PELLUX_UI_DIR;
  ASSERT_TRUE(fs::exists(ui / "node_modules/.bin/tsc")) << "run scripts/setup";
  const std::string bridge = read_file(ui / "src/bridge/launcher.ts");
  const Case cases[] = {
      {"the bridge as it is", "", "", true},
      {"a renamed method", "listInstances: command()", "listAllInstances: command()", false},
      {"an argument the command does not read", "deleteInstance: command((id: string) => ({ id }))",
       "deleteInstance: command((id: string, force: boolean) => ({ id, force }))", false},
  };
  for (const Case& c : cases) {
    pellux::testing::TempDataHome temp;
    const fs::path copy = temp.root() / "ui", out = temp.root() / "generated";
    fs::create_directories(copy / "src");
    fs::copy(ui / "src/bridge", copy / "src/bridge");
    fs::copy_file(ui / "tsconfig.json", copy / "tsconfig.json");
    fs::create_directory_symlink(ui / "node_modules", copy / "node_modules");
    std::string changed = bridge;
    if (*c.from) {
      const std::size_t at = changed.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.what << ": the bridge no longer holds the text the case changes";
      changed.replace(at, std::string(c.from).size(), c.to);
    }
    std::ofstream(copy / "src/bridge/launcher.ts", std::ios::binary | std::ios::trunc) << changed;

    Output generated = shell("'" PELLUX_COMMAND_DESCRIPTION_TOOL "' '" + out.string() + "' '" + copy.string() + "' 0.0.0");
    ASSERT_EQ(generated.status, 0) << generated.out;
    Output tsc = shell("cd '" + copy.string() + "' && node_modules/.bin/tsc --noEmit -p '" +
                    (out / "tsconfig.bridge-check.json").string() + "'");
    EXPECT_EQ(tsc.status == 0, c.compiles) << c.what << "\n" << tsc.out;
  }
}

}  // namespace
