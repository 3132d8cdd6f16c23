// pellux-invoke runs one command through the dispatcher and prints its answer.
#include <string>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/fixture_server.hpp"
#include "support/java_fixture.hpp"
#include "support/mojang_fixture.hpp"
#include "support/run_command.hpp"
#include "support/temp_data_home.hpp"

namespace {

using ToolRun = pellux::testing::CommandRun;

// `env` holds extra VAR=value words for the tool's environment.
ToolRun invoke(const std::string& data_home, const std::string& command, const std::string& args,
               const std::string& env = "") {
  // DISPLAY is removed so no window can open, and XDG_DATA_HOME points the tool's data at the test
  // folder. The extra env words come just before the tool's path, and standard error, where events
  // go, is discarded. The command and the args each become one single-quoted shell word.
  return pellux::testing::run_command("env -u DISPLAY XDG_DATA_HOME='" + data_home + "' " + env + " '" PELLUX_INVOKE_TOOL
                                      "' '" + command + "' '" + args + "' 2>/dev/null");
}

// Each case gives the expected standard output and exit status. Answers print `OK` and JSON with
// status 0; failures print `ERR` and a JSON string with status 1, including a wrongly typed
// argument and a command name spelled with a different case.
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
      {"get_session_log_text", R"({"pid":1})", "ERR \"Session inconnue\"\n", 1},
      {"pause_modrinth_download", R"({"paused":true})", "ERR \"Aucun téléchargement Modrinth en cours\"\n", 1},
      {"pause_modrinth_download", R"({"paused":"oui"})",
       "ERR \"invalid args `paused` for command `pause_modrinth_download`: invalid type: string \\\"oui\\\", "
       "expected a boolean\"\n",
       1},
      {"install_instance", R"({"id":"x"})", "ERR \"Instance introuvable.\"\n", 1},
      {"pellux_skins_url_data", R"({"url":"HTTPS://x"})", "ERR \"URL de skin invalide.\"\n", 1},
      {"get_Version", "{}", "ERR \"command get_Version not found\"\n", 1},
  };
  for (const Case& c : cases) {
    auto run = invoke(dir, c.command, c.args);
    // The command and its args are printed with a failure so the failing row can be told apart.
    EXPECT_EQ(run.output, c.out) << c.command << " " << c.args;
    EXPECT_EQ(run.status, c.status) << c.command;
  }
}

// The tool is the core without its window: it loads no GUI library, and a command that needs the
// window says so instead of waiting for a dialog nobody can answer.
TEST(PelluxInvoke, LoadsNoGuiAndWindowCommandsSayWhy) {
  // ldd lists the shared libraries the binary needs; finding libc in that list shows it was really
  // printed, so the missing GTK and WebKit names below mean something.
  auto ldd = pellux::testing::run_command("ldd '" PELLUX_INVOKE_TOOL "' 2>&1");
  ASSERT_EQ(ldd.status, 0) << ldd.output;
  ASSERT_NE(ldd.output.find("libc.so"), std::string::npos) << ldd.output;
  for (const char* gui : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"}) {
    EXPECT_EQ(ldd.output.find(gui), std::string::npos) << "pellux-invoke loads " << gui;
  }
  pellux::testing::TempDataHome home;
  // export_skin_png needs a file chooser, so with no window it fails at once with its text and
  // status 1.
  auto run = invoke(home.root().string(), "export_skin_png", R"({"filename":"Steve","dataBase64":""})");
  EXPECT_EQ(run.output, "ERR \"Aucune fenêtre pour choisir un fichier dans cet outil.\"\n");
  EXPECT_EQ(run.status, 1);
}

// The version list commands against fixture servers holding the real documents.
class PelluxInvokeVersions : public ::testing::Test {
 protected:
  static std::string real(const char* name) { return std::string(PELLUX_TEST_FIXTURES) + "/real/" + name; }
  // Every base address of the tool at the server.
  ToolRun run(const std::string& command, const std::string& args) {
    // Every service base address the tool reads from the environment is set to this one fixture
    // server, so each test only has to route the paths it expects.
    std::string env;
    for (const char* var : {"PELLUX_MOJANG_META_URL", "PELLUX_FABRIC_META_URL", "PELLUX_QUILT_META_URL",
                            "PELLUX_FORGE_MAVEN_URL", "PELLUX_NEOFORGE_MAVEN_URL"}) {
      env += std::string(var) + "='" + server_.base_url() + "' ";
    }
    return invoke(home_.root().string(), command, args, env);
  }
  // The answer's JSON list.
  static nlohmann::json answer_list(const ToolRun& run) {
    // The answer is `OK ` followed by a JSON array. Parsing without exceptions lets a bad answer
    // fail these checks and return an empty array, so the size checks fail instead of the test
    // crashing.
    EXPECT_TRUE(run.output.starts_with("OK [")) << run.output;
    nlohmann::json tree = nlohmann::json::parse(run.output.substr(3), nullptr, false);
    EXPECT_TRUE(tree.is_array()) << run.output;
    return tree.is_array() ? tree : nlohmann::json::array();
  }

  pellux::testing::TempDataHome home_;
  pellux::testing::FixtureServer server_;
};

TEST_F(PelluxInvokeVersions, GameVersionsFromTheRealManifest) {
  server_.route("GET", "/mc/game/version_manifest_v2.json",
                pellux::testing::Reply::file(real("mojang-version_manifest_v2.json"), "application/json"));
  ToolRun ok = run("get_minecraft_versions", "{}");
  EXPECT_EQ(ok.status, 0);
  nlohmann::json list = answer_list(ok);
  // The real manifest gives 102 entries, and the first one keeps its id, type, release time and
  // original package URL.
  EXPECT_EQ(list.size(), 102u);
  EXPECT_TRUE(ok.output.starts_with(
      R"(OK [{"id":"26.2","type":"release","releaseTime":"2026-06-16T12:03:33+00:00",)"
      R"("url":"https://piston-meta.mojang.com/v1/packages/c75d82e7fa6eca5a043dab0c6cf77cb8317644f4/26.2.json"},)"))
      << ok.output.substr(0, 300);

  // With no routes left the server answers 404, and the error names the full URL, including this
  // server's port.
  server_.clear_routes();
  ToolRun missing = run("get_minecraft_versions", "{}");
  EXPECT_EQ(missing.output, "ERR \"HTTP 404 Not Found — http://127.0.0.1:" + std::to_string(server_.port()) +
                             "/mc/game/version_manifest_v2.json\"\n");
  EXPECT_EQ(missing.status, 1);
}

TEST_F(PelluxInvokeVersions, LoaderVersionsFromTheRealLists) {
  // The loader services answer per game version with each loader wrapped beside its mappings.
  auto wrapped = [](const char* file) {
    std::ifstream in(real(file));
    nlohmann::json loaders = nlohmann::json::parse(in), reply = nlohmann::json::array();
    for (auto& loader : loaders) reply.push_back({{"loader", loader}, {"intermediary", {{"version", "1.20.1"}}}});
    return pellux::testing::Reply::json(reply);
  };
  server_.route("GET", "/v2/versions/loader/1.20.1", wrapped("fabric-meta-v2-versions-loader.json"));
  server_.route("GET", "/v3/versions/loader/1.20.1", wrapped("quilt-meta-v3-versions-loader.json"));
  // The real metadata that NeoForge publishes for its 1.20.1 `forge` line, at Forge's path.
  server_.route("GET", "/net/minecraftforge/forge/maven-metadata.xml",
                pellux::testing::Reply::file(real("neoforged-forge-maven-metadata.xml"), "text/xml"));
  // A hand-written NeoForge list. 21.1.1 is not a 1.20.1 build and is left out of the answer at
  // the end, which lists 20.1.9-beta before 20.1.5.
  server_.route("GET", "/releases/net/neoforged/neoforge/maven-metadata.xml",
                pellux::testing::Reply::text("<metadata><versioning><versions><version>20.1.5</version>"
                                             "<version>21.1.1</version><version>20.1.9-beta</version>"
                                             "</versions></versioning></metadata>"));

  ToolRun forge = run("get_loader_versions", R"({"loader":"forge","minecraftVersion":"1.20.1"})");
  nlohmann::json forge_list = answer_list(forge);
  // The Forge answer has 52 entries from the real metadata, newest first starting with 47.1.96,
  // and 47.1.82 appears nowhere in it.
  EXPECT_EQ(forge_list.size(), 52u);
  EXPECT_TRUE(forge.output.starts_with(R"(OK [{"version":"47.1.96","stable":true},)")) << forge.output;
  EXPECT_EQ(forge.output.find("47.1.82"), std::string::npos);

  ToolRun fabric = run("get_loader_versions", R"({"loader":"fabric","minecraftVersion":"1.20.1"})");
  EXPECT_EQ(answer_list(fabric).size(), 251u);
  // Fabric's list starts with 0.19.3 marked stable and 0.19.2 marked not stable.
  EXPECT_TRUE(fabric.output.starts_with(R"(OK [{"version":"0.19.3","stable":true},{"version":"0.19.2","stable":false})"))
      << fabric.output.substr(0, 200);

  ToolRun quilt = run("get_loader_versions", R"({"loader":"quilt","minecraftVersion":"1.20.1"})");
  EXPECT_EQ(answer_list(quilt).size(), 300u);

  ToolRun neoforge = run("get_loader_versions", R"({"loader":"neoforge","minecraftVersion":"1.20.1"})");
  EXPECT_EQ(neoforge.output, "OK [{\"version\":\"20.1.9-beta\",\"stable\":true},{\"version\":\"20.1.5\",\"stable\":true}]\n");

  // The log is cleared so the count below shows that vanilla's empty list is answered without any
  // request to the server.
  server_.clear_log();
  ToolRun vanilla = run("get_loader_versions", R"({"loader":"vanilla","minecraftVersion":"1.20.1"})");
  EXPECT_EQ(vanilla.output, "OK []\n");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST(PelluxInvokeJava, DetectJavaFindsJavaOnThePathOrNothing) {
  pellux::testing::TempDataHome home;
  // JAVA_HOME is unset so detection can only find java through PATH, which each run limits to a
  // single folder.
  pellux::testing::ScopedEnv no_java_home("JAVA_HOME", std::nullopt);
  const auto bin = home.root() / "bin";
  // The fake java prints this version line; the answer reports major 17 and gives the path as the
  // bare name found on PATH.
  pellux::testing::write_fake_java(bin / "java", "openjdk version \"17.0.9\" 2023-10-17");
  auto found = invoke(home.root().string(), "detect_java", "{}", "PATH='" + bin.string() + "'");
  EXPECT_EQ(found.output, "OK {\"found\":true,\"path\":\"java\",\"version\":\"17.0.9\",\"major\":17}\n");
  // A folder with no java gives found false, empty texts and major 0, still as an OK answer.
  auto none = invoke(home.root().string(), "detect_java", "{}", "PATH='" + (home.root() / "empty").string() + "'");
  EXPECT_EQ(none.output, "OK {\"found\":false,\"path\":\"\",\"version\":\"\",\"major\":0}\n");
}

TEST(PelluxInvokeInstall, InstallsAVanillaInstanceWithItsEvents) {
  pellux::testing::TempDataHome home;
  pellux::testing::FixtureServer server;
  // The Mojang fixture serves the real 1.20.1 version document from this server, and the assets
  // address points at its /assets path.
  pellux::testing::MojangFixture mojang(server);
  mojang.add_real_version("mojang-version-1.20.1.json");
  const std::string dir = home.root().string();
  const std::string env = "PELLUX_MOJANG_META_URL='" + server.base_url() + "' PELLUX_MOJANG_ASSETS_URL='" +
                          server.url("/assets") + "'";
  auto created = invoke(dir, "create_instance",
                        R"({"input":{"name":"Vanilla","minecraftVersion":"1.20.1","loader":"vanilla"}})", env);
  // create_instance answers an object whose id names the new instance for install_instance.
  ASSERT_TRUE(created.output.starts_with("OK {")) << created.output;
  const std::string id = nlohmann::json::parse(created.output.substr(3))["id"];

  const std::string events = dir + "/events.txt";
  // The same command line as invoke, except that standard error goes to a file so the EVENT lines
  // printed during the install can be read.
  auto run = pellux::testing::run_command("env -u DISPLAY XDG_DATA_HOME='" + dir + "' " + env + " '" PELLUX_INVOKE_TOOL
                                          "' install_instance '{\"id\":\"" + id + "\"}' 2>'" + events + "'");
  EXPECT_EQ(run.output, "OK true\n");
  std::ifstream in(events);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Only EVENT lines are kept; anything else the tool writes to standard error is ignored.
    if (line.starts_with("EVENT ")) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 2u);
  // The first progress event is the manifest stage at 0 of 1, and the last is the done stage at 1
  // of 1.
  EXPECT_EQ(lines.front(), "EVENT minecraft:progress {\"stage\":\"manifest\",\"current\":0,\"total\":1,\"message\":"
                           "\"Récupération du manifest Mojang…\"}");
  EXPECT_EQ(lines.back(), "EVENT minecraft:progress {\"stage\":\"done\",\"current\":1,\"total\":1,\"message\":"
                          "\"Instance prête.\"}");
}

}  // namespace
