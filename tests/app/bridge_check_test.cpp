// The front end's type check against the generated contract: a copy of the bridge and a page
// source, changed as the case says, are compiled with the types the generator writes from the
// command declaration and the records' field tables, as the front-end build does. (A renamed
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

// Holds the exit code of a finished command together with its standard output and error. The
// status stays -1 when the pipe cannot be opened or the command did not exit normally.
struct Output {
  int status = -1;
  std::string out;
};

// Runs a command through popen's shell and reads all of its output before waiting on it.
Output shell(const std::string& command) {
  Output run;
  // Appending 2>&1 merges the error stream into the pipe, so messages from tsc and the generator
  // reach the failure text.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  // pclose waits for the command and returns its wait status.
  int status = pclose(pipe);
  // A signal or other abnormal end maps to -1, which never counts as success.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Describes one run of the check: an optional text substitution in the bridge source, the page
// compiled beside it, and whether tsc must accept the pair.
struct Case {
  const char* what;
  const char* from;  // a text of ui/src/bridge/launcher.ts ...
  const char* to;    // ... replaced by this one
  const char* page;  // a page's source compiled beside it
  // This is the expected outcome. For a page made of @ts-expect-error lines, true means every
  // marked line was refused.
  bool compiles;
};

// Pages that read the core's answers; the broken ones use a record or a result as the core does
// not send it.
constexpr const char* kPageReadingFields =
    "export const versions = async () => (await window.launcher.listInstances()).map((i) => i.minecraftVersion);\n";
// Reads a field name the record type lacks, so tsc must reject it.
constexpr const char* kPageMisspellingAField =
    "export const versions = async () => (await window.launcher.listInstances()).map((i) => i.minecraftVerison);\n";
// Declares a number result for a call that answers text.
constexpr const char* kPageTakingATextAsANumber =
    "export const version = async (): Promise<number> => window.launcher.getVersion();\n";
// Adds listInstances()[0].serverPort, a field that may be null, to a number without checking it,
// so tsc must refuse the page.
constexpr const char* kPageForgettingANull =
    "export const port = async (id: string): Promise<number> =>\n"
    "  (await window.launcher.launchServerProfile(id)).pid + ((await window.launcher.listInstances())[0].serverPort);\n";
// Uses the payload's fields through the typed callback of subscribeEvent, and is expected to
// compile.
constexpr const char* kPageReadingAnEvent =
    "import { subscribeEvent } from './bridge/events';\n"
    "export const follow = () => subscribeEvent('minecraft:session-log', (line) => line.pid + line.line.length);\n";
// Uses an event name that differs by one letter from the one read above, so the typed subscription
// must refuse it.
constexpr const char* kPageFollowingAnUnknownEvent =
    "import { subscribeEvent } from './bridge/events';\n"
    "export const follow = () => subscribeEvent('minecraft:session-logs', () => {});\n";
// Record arguments as the readers take them: the keys they accept missing may be left out, except
// those whose absence clears or resets a stored value, which are sent even when null.
constexpr const char* kPageSendingRecords =
    "export const send = async () => {\n"
    "  await window.launcher.saveSettings({ memoryMinMb: 2048, memoryMaxMb: 4096, width: 1280, height: 720, "
    "javaPath: '', closeLauncherOnGameStart: false, sessionLogsWindow: false, microsoftClientId: 'c' });\n"
    "  await window.launcher.createInstance({ name: 'Survie', minecraftVersion: '1.21.1', loader: 'fabric' });\n"
    "  await window.launcher.updatePersonalProfile({ id: 'i', pinned: true, description: null, banner: null, "
    "accent: null, serverHost: null, serverPort: null });\n"
    "  await window.launcher.updateInstancePreferences({ id: 'i', memoryMinMb: null, memoryMaxMb: null, "
    "autoConnect: false, preservePersonalFiles: true });\n"
    "  await window.launcher.getLoaderVersions('neoforge', '1.21.1');\n"
    "  await window.launcher.searchModrinth({});\n"
    "  const offer = await window.launcher.checkLauncherUpdate();\n"
    "  if (offer) await window.launcher.installLauncherUpdate(offer);\n"
    "};\n";
// One wrongly shaped call per record argument: each line must be refused, or the directive above
// it is unused and the check fails.
constexpr const char* kPageSendingWrongShapes =
    "export const send = () => {\n"
    "  // @ts-expect-error a number for the settings\n"
    "  void window.launcher.saveSettings(42);\n"
    "  // @ts-expect-error a name for the whole input\n"
    "  void window.launcher.createInstance('Survie');\n"
    "  // @ts-expect-error a profile without its instance\n"
    "  void window.launcher.updatePersonalProfile({ pinned: true });\n"
    "  // @ts-expect-error memory as text\n"
    "  void window.launcher.updateInstancePreferences({ id: 'i', memoryMinMb: '2048', memoryMaxMb: null, "
    "autoConnect: false, preservePersonalFiles: true });\n"
    "  // @ts-expect-error a loader the core does not know\n"
    "  void window.launcher.getLoaderVersions('rift', '1.21.1');\n"
    "  // @ts-expect-error a query as a number\n"
    "  void window.launcher.searchModrinth({ query: 42 });\n"
    "  // @ts-expect-error an offer without its signature\n"
    "  void window.launcher.installLauncherUpdate({ version: '2.0.0', notes: 'n', url: 'https://u' });\n"
    "};\n";

// A key whose absence makes the core clear or reset a stored value may not be left out: each line
// leaves out one of them and must be refused. `full` is a whole call; each line drops one key.
constexpr const char* kPageDroppingKeysThatClear =
    "const profile = { id: 'i', pinned: true, description: 'd', banner: null, accent: '#112233', "
    "serverHost: 'play.example', serverPort: 25570, autoConnect: true };\n"
    "const preferences = { id: 'i', memoryMinMb: 2048, memoryMaxMb: 4096, autoConnect: false, preservePersonalFiles: true };\n"
    "const settings = { memoryMinMb: 2048, memoryMaxMb: 4096, width: 1280, height: 720, javaPath: '', "
    "closeLauncherOnGameStart: false, sessionLogsWindow: true, microsoftClientId: 'c' };\n"
    "export const send = () => {\n"
    "  void window.launcher.updatePersonalProfile(profile);\n"
    "  void window.launcher.updateInstancePreferences(preferences);\n"
    "  void window.launcher.saveSettings(settings);\n"
    "  const { autoConnect: _kept, ...withoutAutoConnect } = profile;\n"
    "  void window.launcher.updatePersonalProfile(withoutAutoConnect);\n"
    "  const { description: _d, ...withoutDescription } = profile;\n"
    "  // @ts-expect-error the description would be cleared\n"
    "  void window.launcher.updatePersonalProfile(withoutDescription);\n"
    "  const { banner: _b, ...withoutBanner } = profile;\n"
    "  // @ts-expect-error the banner would be cleared\n"
    "  void window.launcher.updatePersonalProfile(withoutBanner);\n"
    "  const { accent: _a, ...withoutAccent } = profile;\n"
    "  // @ts-expect-error the accent would be cleared\n"
    "  void window.launcher.updatePersonalProfile(withoutAccent);\n"
    "  const { serverHost: _h, ...withoutHost } = profile;\n"
    "  // @ts-expect-error the server would be cleared\n"
    "  void window.launcher.updatePersonalProfile(withoutHost);\n"
    "  const { serverPort: _p, ...withoutPort } = profile;\n"
    "  // @ts-expect-error the port would go back to 25565\n"
    "  void window.launcher.updatePersonalProfile(withoutPort);\n"
    "  const { memoryMinMb: _min, ...withoutMin } = preferences;\n"
    "  // @ts-expect-error the memory would be cleared\n"
    "  void window.launcher.updateInstancePreferences(withoutMin);\n"
    "  const { memoryMaxMb: _max, ...withoutMax } = preferences;\n"
    "  // @ts-expect-error the memory would be cleared\n"
    "  void window.launcher.updateInstancePreferences(withoutMax);\n"
    "  const { sessionLogsWindow: _logs, ...withoutLogs } = settings;\n"
    "  // @ts-expect-error the session-log window would be turned off\n"
    "  void window.launcher.saveSettings(withoutLogs);\n"
    "};\n";

// Needs the front end's installed tsc, plus PELLUX_UI_DIR and PELLUX_COMMAND_DESCRIPTION_TOOL
// defined for the build. Each case compiles in its own temporary copy, so no case sees another
// case's edits.
TEST(ContractCheck, FailsWhenTheBridgeOrAPageDisagreesWithTheCore) {
  const fs::path ui = PELLUX_UI_DIR;
  // Without installed packages the test stops here instead of reporting every case as a type
  // error.
  ASSERT_TRUE(fs::exists(ui / "node_modules/.bin/tsc")) << "run scripts/setup";
  // The bridge is read once, and each case starts from this same text.
  const std::string bridge = read_file(ui / "src/bridge/launcher.ts");
  // Cases with empty from and to keep the bridge as it is and test only the page.
  const Case cases[] = {
      {"the bridge as it is, with a page reading a field", "", "", kPageReadingFields, true},
      {"a renamed method", "listInstances: command()", "listAllInstances: command()", kPageReadingFields, false},
      {"an argument the command does not read", "deleteInstance: command((id: string) => ({ id }))",
       "deleteInstance: command((id: string, force: boolean) => ({ id, force }))", kPageReadingFields, false},
      {"a page reading a field the record does not have", "", "", kPageMisspellingAField, false},
      {"a page taking a text result as a number", "", "", kPageTakingATextAsANumber, false},
      {"a page reading an optional field as always there", "", "", kPageForgettingANull, false},
      {"a page reading an event's payload", "", "", kPageReadingAnEvent, true},
      {"a page following an event the core does not send", "", "", kPageFollowingAnUnknownEvent, false},
      {"a page sending records without the keys their readers take missing", "", "", kPageSendingRecords, true},
      {"a page sending records of the wrong shape", "", "", kPageSendingWrongShapes, true},
      {"a page leaving out keys whose absence clears a stored value", "", "", kPageDroppingKeysThatClear, true},
      {"a method taking a wider argument than its command reads",
       "saveSettings: command((settings: LauncherSettings) => ({ settings }))",
       "saveSettings: command((settings: LauncherSettings | number) => ({ settings }))", kPageReadingFields, false},
  };
  // A new TempDataHome for each case gives every run its own root folder.
  for (const Case& c : cases) {
    pellux::testing::TempDataHome temp;
    const fs::path copy = temp.root() / "ui", out = temp.root() / "generated";
    fs::create_directories(copy / "src");
    // Only the bridge folder and tsconfig.json are copied.
    fs::copy(ui / "src/bridge", copy / "src/bridge");
    fs::copy_file(ui / "tsconfig.json", copy / "tsconfig.json");
    // The symlink lets tsc in the copy resolve the installed packages and their types without
    // copying them.
    fs::create_directory_symlink(ui / "node_modules", copy / "node_modules");
    std::string changed = bridge;
    // An empty from leaves the bridge unchanged; otherwise only the first occurrence is replaced.
    if (*c.from) {
      const std::size_t at = changed.find(c.from);
      // Stops the whole test when the bridge no longer holds the text, because the case would
      // otherwise check the unchanged bridge and pass or fail for the wrong reason.
      ASSERT_NE(at, std::string::npos) << c.what << ": the bridge no longer holds the text the case changes";
      changed.replace(at, std::string(c.from).size(), c.to);
    }
    // Binary mode writes the texts byte for byte, and trunc overwrites the bridge that was copied
    // in.
    std::ofstream(copy / "src/bridge/launcher.ts", std::ios::binary | std::ios::trunc) << changed;
    std::ofstream(copy / "src/page.ts", std::ios::binary | std::ios::trunc) << c.page;
    // The check config extends the real one but lists only the bridge and the page, so no other
    // source can affect the outcome.
    std::ofstream(copy / "tsconfig.check.json", std::ios::binary | std::ios::trunc)
        << R"({"extends": "./tsconfig.json", "include": [], "files": ["src/bridge/launcher.ts", "src/page.ts"]})";

    // The generator takes an output folder, the UI copy and a version. It must write
    // src/generated/contract.ts inside the copy, and the bridge is checked against those generated
    // types.
    Output generated = shell("'" PELLUX_COMMAND_DESCRIPTION_TOOL "' '" + out.string() + "' '" + copy.string() + "' 0.0.0");
    // When the generator exits non-zero, its output becomes the failure text.
    ASSERT_EQ(generated.status, 0) << generated.out;
    // A zero exit alone is not taken as proof; the contract file must also be present in the copy.
    ASSERT_TRUE(fs::exists(copy / "src/generated/contract.ts"));
    // --noEmit only type-checks, and its exit code decides the case.
    Output tsc = shell("cd '" + copy.string() + "' && node_modules/.bin/tsc --noEmit -p tsconfig.check.json");
    // A case fails both when a broken pair compiles and when a valid pair is refused, and the
    // message carries tsc's output.
    EXPECT_EQ(tsc.status == 0, c.compiles) << c.what << "\n" << tsc.out;
  }
}

}  // namespace
