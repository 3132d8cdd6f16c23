// The three Modrinth commands as the page calls them: argument refusals, many paused installs that
// hold no worker, and one vanilla modpack installed end to end through the game install.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_env.hpp"
#include "app/emit.hpp"
#include "modrinth/download_control.hpp"
#include "pack_fixture.hpp"
#include "records/codec.hpp"
#include "support/mojang_fixture.hpp"

namespace pellux::modrinth {
namespace {

using app::testing::call_command;
using app::testing::wait_on_main;
using testing::ModpackTest;
using testing::Reply;
namespace fs = std::filesystem;

// Starts a command without waiting for its answer.
std::shared_future<app::Answer> start_command(const std::string& name, const std::string& args) {
  // Starts a command without waiting for its answer. The callback holds its own shared_ptr to the
  // promise, so the promise lives until the answer is set. The future is shared so the test can
  // poll it and read it more than once.
  app::CommandCall call;
  call.name = name;
  call.args = records::parse_tree(args).value();
  auto promise = std::make_shared<std::promise<app::Answer>>();
  std::shared_future<app::Answer> future = promise->get_future().share();
  app::dispatch(std::move(call), [promise](const app::Answer& a) { promise->set_value(a); });
  return future;
}

// Polls every millisecond until the answer is ready. After the bound it returns a "no answer"
// failure instead of hanging the test.
app::Answer wait_answer(std::shared_future<app::Answer>& future, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) return fail("no answer");
    // Between polls it runs every ready main-context source without blocking, so an answer
    // delivered through the main loop can arrive.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  return future.get();
}

class ModrinthCommandsTest : public ModpackTest {
 protected:
  void SetUp() override {
    ModpackTest::SetUp();
    // Records each emitted event with its payload, in order. mutex_ guards the vector because
    // emitted() reads it too.
    app::set_emit_observer([this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(mutex_);
      emitted_.emplace_back(std::string(event), payload);
    });
  }
  void TearDown() override {
    // Clears the observer before the base teardown, so no later emit reaches this fixture.
    app::set_emit_observer(nullptr);
    ModpackTest::TearDown();
  }
  // Returns the payloads of one event name in the order they were emitted.
  std::vector<std::string> emitted(std::string_view event) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitted_) {
      if (name == event) out.push_back(payload);
    }
    return out;
  }

  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> emitted_;
};

TEST_F(ModrinthCommandsTest, ArgumentsAreCheckedBeforeAnyRequest) {
  // No request reaches the server, so each refusal comes from checking the arguments.
  EXPECT_EQ(call_command("search_modrinth", R"({"input":{"projectType":"Mod"}})").answer.error(), "Type Modrinth invalide");
  EXPECT_EQ(call_command("install_modrinth_modpack", R"({"projectId":"a b"})").answer.error(), "ID Modrinth invalide");
  EXPECT_EQ(call_command("install_modrinth_content", R"({"projectId":"x","projectType":"modpack","instanceId":"i"})")
                .answer.error(),
            "Type de contenu non installable ici");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ModrinthCommandsTest, PausedInstallsHoldNoWorkerAndEachEndsThroughItsOwnControl) {
  // The jar route waits at the gate, so each install stays in its transfer until the gate opens.
  auto instance = make_instance("1.20.1", records::LoaderType::Fabric);
  auto latch = std::make_shared<pellux::testing::Gate>();
  server_.route("GET", "/v2/project/sodium/version",
                Reply::json({{{"id", "v"}, {"name", "v"}, {"game_versions", {"1.20.1"}}, {"loaders", {"fabric"}},
                              {"files", {{{"url", server_.url("/cdn/sodium.jar")}, {"filename", "sodium.jar"},
                                          {"primary", true}, {"size", 3}}}}}}));
  server_.route("GET", "/cdn/sodium.jar", Reply::bytes("jar").with_gate(latch));
  server_.route("GET", "/v2/search", Reply::json({{"hits", nlohmann::json::array()}, {"offset", 0}, {"limit", 24},
                                                  {"totalHits", 0}}));
  // Starts more installs than there are hardware threads. The search below can then be answered
  // only if paused installs do not each occupy a thread.
  const std::size_t runs = std::thread::hardware_concurrency() + 4;
  const std::string args = R"({"projectId":"sodium","projectType":"mod","instanceId":")" + instance.id + R"("})";
  std::vector<std::shared_future<app::Answer>> answers;
  std::vector<std::shared_ptr<DownloadControl>> controls;
  for (std::size_t i = 0; i < runs; ++i) {
    answers.push_back(start_command("install_modrinth_content", args));
    // Waits until run i+1 reaches the gate before reading the current control, so the control
    // taken and the pause that follows belong to that run.
    ASSERT_TRUE(latch->wait_arrivals(i + 1));
    controls.push_back(current_download_control());
    EXPECT_EQ(call_command("pause_modrinth_download", R"({"paused":true})").answer.value(), "true");
  }
  latch->open();  // every transfer ends; every run then waits at its paused gate

  auto search = start_command("search_modrinth", R"({"input":{}})");
  EXPECT_TRUE(wait_answer(search).ok());
  // No install has answered while paused.
  for (auto& answer : answers) EXPECT_NE(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);

  // The cancel command reaches the newest run only.
  EXPECT_EQ(call_command("cancel_modrinth_download").answer.value(), "true");
  // The cancel command reaches the newest run only.
  EXPECT_EQ(wait_answer(answers.back()).error(), "Téléchargement annulé");
  EXPECT_NE(answers.front().wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  // The remaining runs end only through their own control's cancelled flag.
  for (auto& control : controls) control->cancelled = true;
  for (auto& answer : answers) EXPECT_EQ(wait_answer(answer).error(), "Téléchargement annulé");
  // The cancelled runs leave behind neither the finished jar nor its temporary download file.
  EXPECT_FALSE(fs::exists(*storage::instance_game_dir(instance.id) / "mods/sodium.jar"));
  EXPECT_FALSE(fs::exists(*storage::instance_game_dir(instance.id) / "mods/sodium.jar.pellux-download"));
}

// The stop reaches the request or transfer in flight, stalled ones included, not only the next gate:
// net's no-byte limit is a minute here, far past the bound the answer is waited for.
TEST_F(ModrinthCommandsTest, AStopEndsAStalledRequestOrDownloadAtOnce) {
  auto instance = make_instance("1.20.1", records::LoaderType::Fabric);
  const std::string content = R"({"projectId":"sodium","projectType":"mod","instanceId":")" + instance.id + R"("})";
  const std::string modpack = R"({"projectId":"pack","preferredMinecraftVersion":"1.20.2","preferredLoader":null})";
  // Its head declares one byte more than "jar", then nothing comes.
  Reply stalled_body = Reply::bytes("jar");
  stalled_body.fault = pellux::testing::Fault::StallBody;
  // The pack's game install asks Mojang's host, whose manifest stalls.
  pellux::testing::FixtureServer mojang_server;
  pellux::testing::MojangFixture mojang(mojang_server);
  struct Case {
    std::string command, args;
    pellux::testing::FixtureServer* server;
    std::string held_path;
    Reply held;
  };
  // Four stalls are tested: the version lookup gets no reply, the jar body stalls, the pack body
  // stalls, and the game install's manifest stalls on the second server.
  const std::vector<Case> cases = {
      {"install_modrinth_content", content, &server_, "/v2/project/sodium/version", Reply::stall()},
      {"install_modrinth_content", content, &server_, "/cdn/sodium.jar", stalled_body},
      {"install_modrinth_modpack", modpack, &server_, "/pack.mrpack", stalled_body},
      {"install_modrinth_modpack", modpack, &mojang_server, "/mc/game/version_manifest_v2.json", Reply::stall()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held_path);
    // Earlier cases replace routes with stalled replies, so each pass first restores the pack and
    // version routes before setting its own held route.
    serve_pack();
    server_.route("GET", "/v2/project/sodium/version",
                  Reply::json({{{"id", "v"}, {"name", "v"}, {"game_versions", {"1.20.1"}}, {"loaders", {"fabric"}},
                                {"files", {{{"url", server_.url("/cdn/sodium.jar")}, {"filename", "sodium.jar"},
                                            {"primary", true}, {"size", 4}}}}}}));
    c.server->route("GET", c.held_path, c.held);
    // Polls for up to 2000 × 5 ms = 10 s until the held path has been asked for once, so the
    // cancel arrives while that request is in flight.
    const std::size_t before = c.server->count(c.held_path);
    auto answer = start_command(c.command, c.args);
    for (int i = 0; i < 2000 && c.server->count(c.held_path) == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(c.server->count(c.held_path), before + 1);
    EXPECT_EQ(call_command("cancel_modrinth_download").answer.value(), "true");
    // The answer must come from the cancel, not from the transfer ending.
    EXPECT_EQ(wait_answer(answer, std::chrono::seconds(10)).error(), "Téléchargement annulé");
  }
  // Only the last pack got as far as its instance, before its game install.
  EXPECT_EQ(storage::list_instances_body()->size(), 2u);
  // No temporary download file is left anywhere under the home after any of the stops.
  for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
    EXPECT_FALSE(entry.path().string().ends_with(".pellux-download")) << entry.path();
  }
}

TEST_F(ModrinthCommandsTest, VanillaPackInstallsEndToEnd) {
  pellux::testing::FixtureServer mojang_server;
  pellux::testing::MojangFixture mojang(mojang_server);
  mojang.add_real_version("mojang-version-1.20.1.json");
  // The index keeps only the game dependency, so the loader ends up vanilla even though fabric is
  // preferred.
  index_["dependencies"] = {{"minecraft", "1.20.1"}};
  // The index is cut down to its first file, so the result reports one file installed.
  index_["files"] = nlohmann::json::array({index_["files"][0]});
  // The override file must be copied into the instance's game folder.
  serve_pack({{"overrides/options.txt", "lang:fr_fr"}});
  auto answer = call_command("install_modrinth_modpack", R"({"projectId":"pack","preferredMinecraftVersion":null,"preferredLoader":"fabric"})");
  ASSERT_TRUE(answer.answer.ok()) << answer.answer.error();
  auto result = records::from_text<records::ModpackInstallResult>(*answer.answer);
  ASSERT_TRUE(result.ok());
  // The answer's text is checked exactly: the pack name keeps its spaces, and loaderVersion is
  // null for vanilla.
  EXPECT_EQ(*answer.answer, R"({"instanceId":")" + result->instanceId +
                                R"(","instanceName":"  Pack Démo ","minecraftVersion":"1.20.1","loader":"vanilla",)"
                                R"("loaderVersion":null,"filesInstalled":1})");
  const fs::path game = *storage::instance_game_dir(result->instanceId);
  EXPECT_TRUE(fs::exists(game / "mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar"));
  EXPECT_EQ(testing::read_file(game / "options.txt"), "lang:fr_fr");
  bool client_jar = false;
  // The game install must have put the 1.20.1 client jar somewhere under the launcher dir.
  for (const auto& entry : fs::recursive_directory_iterator(home_.launcher_dir())) {
    client_jar = client_jar || entry.path().filename() == "1.20.1.jar";
  }
  EXPECT_TRUE(client_jar);

  auto minecraft = emitted("minecraft:progress");
  ASSERT_FALSE(minecraft.empty());
  // The last game progress event is the finished stage.
  EXPECT_EQ(minecraft.back(), R"({"stage":"done","current":1,"total":1,"message":"Instance prête."})");
  std::vector<std::string> stages;
  // The pack's progress messages, in order, cover reading, download, game install, each file and
  // the summary.
  for (const std::string& payload : emitted("modrinth:progress")) {
    stages.push_back(records::from_text<records::ProgressPayload>(payload)->message);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"Lecture du modpack…", "Téléchargement de Pack 1.0…",
                                              "Installation Minecraft 1.20.1 + loader…",
                                              "1 / 1 — mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar",
                                              "  Pack Démo  installé — 1 fichiers copiés"}));
}

}  // namespace
}  // namespace pellux::modrinth
