// The launch end to end: Mojang's real 1.20.1 version file on a fixture server, the install, the
// machine's Java 17 running the stand-in game (packed as the client jar), the account services on
// the same server, and the shell's real windows for the session-log window and the main window.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/setup.hpp"
#include "app/task_pool.hpp"
#include "auth/auth_fixture.hpp"
#include "minecraft/argv_value.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/session.hpp"
#include "platform/windows.hpp"
#include "records/codec.hpp"
#include "shell/window_shell.hpp"
#include "storage/instance_store.hpp"
#include "storage/settings_store.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/java_fixture.hpp"
#include "support/mojang_fixture.hpp"
#include "support/shell_driver.hpp"
#include "support/zip_fixture.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using testing::pump_until;
using testing::read_file;
using testing::value_after;
using testing::Reply;

// Every asset request gets this page, so the windows load without real front-end files.
constexpr const char* kPage = "<!doctype html><html><body>page</body></html>";

std::vector<std::string> read_lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message channel is open only to the main window and session-log windows. Every page message
// is answered with {"ok":null}.
shell::ShellOptions shell_options() {
  shell::ShellOptions o;
  o.assets = [](std::string_view) { return std::optional<shell::SchemeResponse>(shell::SchemeResponse{kPage, "text/html"}); };
  o.channel_label = [](std::string_view label) { return label == "main" || label.starts_with("session-logs-"); };
  o.on_message = [](shell::PageMessage, shell::PageReply reply) { reply.send("{\"ok\":null}"); };
  return o;
}

class Launch : public testing::AuthTest {
 protected:
  // The test is skipped when no window system can start. The main window is opened only if it does
  // not already exist, then shown. A 1.20.1 instance is created, and both the log-window and
  // close-on-start settings start off.
  void SetUp() override {
    AuthTest::SetUp();
    Status shell = testing::start_shell(shell_options());
    if (!shell) GTEST_SKIP() << "no display: " << shell.error();
    platform::set_window_system(shell::window_system());
    if (!platform::has_window("main")) {
      platform::WindowSpec main;
      main.label = "main";
      main.url = platform::app_url("/");
      main.channel = true;
      ASSERT_TRUE(platform::open_window(main).ok());
    }
    (void)platform::show_and_focus_window("main");
    serve_game();
    auto created = storage::create_instance_body({"Ma partie", "1.20.1", records::LoaderType::Vanilla, std::nullopt});
    ASSERT_TRUE(created.ok()) << created.error();
    instance = *created;
    game_dir = storage::instance_game_dir(instance.id).value();
    set_settings(false, false);
  }
  void TearDown() override {
    // The window system is cleared before the base teardown so no later code reaches windows this
    // test set up.
    platform::set_window_system(nullptr);
    AuthTest::TearDown();
  }

  // 1.20.1 with the stand-in game as its client jar.
  void serve_game() {
    // The client jar served is the test's game jar. Its digest and size are written into the
    // version file so the install's check accepts it.
    nlohmann::json version = mojang.add_real_version("mojang-version-1.20.1.json");
    std::string jar = read_file(PELLUX_STAND_IN_GAME_JAR);
    ASSERT_FALSE(jar.empty());
    mojang.add_body("/client/1.20.1.jar", jar);
    version["downloads"]["client"]["sha1"] = testing::MojangFixture::sha1(jar);
    version["downloads"]["client"]["size"] = jar.size();
    mojang.serve_version("1.20.1", version);
  }

  // Saves settings with the given Java path, defaulting to the machine's Java 17, and the two
  // window options.
  void set_settings(bool log_window, bool close_launcher, std::string java = PELLUX_JAVA17) {
    records::LauncherSettings settings;
    settings.javaPath = std::move(java);
    settings.sessionLogsWindow = log_window;
    settings.closeLauncherOnGameStart = close_launcher;
    ASSERT_TRUE(storage::save_settings_body(settings).ok());
  }

  EventSink sink() { return events.sink(); }
  std::vector<std::string> log_lines() { return events.strings(kLogEvent); }

  // Runs the launch on a task thread while this thread runs the windows' loop.
  Result<std::uint32_t> launch(std::optional<std::string> account = std::nullopt) {
    // The launch runs on its own thread because it waits on windows, and this thread must keep
    // running their loop. The wait allows up to 120 s for the install.
    auto task = std::async(std::launch::async, [this, account] { return launch_game(jobs::Job(sink(), kProgressEvent), instance, account); });
    EXPECT_TRUE(pump_until([&] { return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120000));
    return task.get();
  }

  std::vector<std::string> game_argv() {
    // The game writes its argv file after it starts, so waiting for that file shows the process
    // really runs.
    EXPECT_TRUE(pump_until([&] { return fs::exists(game_dir / "stand-in-argv.txt"); }, 60000));
    return read_lines(game_dir / "stand-in-argv.txt");
  }

  fs::path launch_log() const { return game_dir / "logs" / "pellux-launch-diagnostic.log"; }

  // Lets the stand-in end and waits for its session to close.
  void end_game() {
    // The game ends when this file appears. The session is over once the diagnostic log holds its
    // EXIT line with code 0.
    std::ofstream(game_dir / "stand-in-exit") << "0";
    ASSERT_TRUE(pump_until([&] { return read_file(launch_log()).find("EXIT code=Some(0)") != std::string::npos; }, 30000));
  }

  std::size_t requests_to(std::string_view path) {
    auto log = server.log();
    return std::count_if(log.begin(), log.end(), [&](const testing::LoggedRequest& r) { return r.path == path; });
  }

  testing::MojangFixture mojang{server};
  records::MinecraftInstance instance;
  fs::path game_dir;
  testing::EventRecorder events;
};

// _JAVA_OPTIONS is set in this process to check that the game does not inherit it. A descriptor
// opened without O_CLOEXEC checks that the game does not inherit it either.
TEST_F(Launch, OfflineVanillaGameRunsWithItsSessionAndCleansUpAfterItself) {
  testing::ScopedEnv java_options("_JAVA_OPTIONS", "-Dpellux.test=1");
  // A descriptor of this process without close-on-exec must not reach the game.
  fs::path marker = home.root() / "held-open-marker";
  int held = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(held, 0);
  // Taken relative to the count before launch, so games counted elsewhere do not affect the check.
  std::uint64_t running_before = g_running_games.load();

  auto pid = launch();
  ::close(held);
  ASSERT_TRUE(pid.ok()) << pid.error();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(g_running_games.load(), running_before + 1);

  std::vector<std::string> argv = game_argv();
  // A ':' shows more than one classpath entry, and the client jar comes last.
  std::string classpath = value_after(argv, "-cp");
  EXPECT_NE(classpath.find(':'), std::string::npos);
  EXPECT_TRUE(classpath.ends_with("/minecraft/versions/1.20.1/1.20.1.jar")) << classpath;
  std::string natives;
  for (const auto& a : argv) {
    // 20 is the length of "-Djava.library.path=", so natives holds only the folder.
    if (a.starts_with("-Djava.library.path=")) natives = a.substr(20);
  }
  // Each game's natives go in their own folder under runtime-natives, created before the start.
  EXPECT_EQ(fs::path(natives).parent_path(), home.launcher_dir() / "runtime-natives");
  EXPECT_TRUE(fs::is_directory(natives));
  // With no account stored, the game runs offline: access token "0", an empty xuid and user type
  // legacy.
  EXPECT_EQ(value_after(argv, "--username"), "Pellux");
  EXPECT_EQ(value_after(argv, "--uuid"), "cfd0a37c5de3bbc48b6a3d8113f11a0b");
  EXPECT_EQ(value_after(argv, "--accessToken"), "0");
  EXPECT_EQ(value_after(argv, "--xuid"), "");
  EXPECT_EQ(value_after(argv, "--userType"), "legacy");
  EXPECT_EQ(value_after(argv, "--width"), "1280");
  EXPECT_EQ(value_after(argv, "--height"), "720");

  std::string env = read_file(game_dir / "stand-in-env.txt");
  // A name is looked for at the start of the file or right after a newline, so text inside another
  // variable's value cannot match.
  for (const char* name : {"_JAVA_OPTIONS=", "JAVA_TOOL_OPTIONS=", "JDK_JAVA_OPTIONS="}) {
    EXPECT_EQ(env.find(std::string("\n") + name), std::string::npos) << name;
    EXPECT_FALSE(env.starts_with(name)) << name;
  }
  EXPECT_EQ(std::getenv("_JAVA_OPTIONS"), std::string("-Dpellux.test=1")) << "the launcher's own stays";
  // canonical on the expected side, because the game reports its real working folder.
  EXPECT_EQ(fs::path(read_lines(game_dir / "stand-in-cwd.txt").at(0)), fs::canonical(game_dir));
  EXPECT_EQ(read_file(game_dir / "stand-in-fds.txt").find("held-open-marker"), std::string::npos);

  std::string console;
  for (const auto& l : log_lines()) console += l;
  EXPECT_NE(console.find("[Pellux Launcher] vanilla / Minecraft 1.20.1\n"
                         "[Pellux Launcher] Compte: Pellux (hors-ligne)\n"
                         "[Pellux Launcher] Java: " PELLUX_JAVA17 " (Java 17)\n"
                         "[Pellux Launcher] RAM: 2048 Mo -> 8192 Mo (globale)\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(platform::has_window("session-logs-" + std::to_string(*pid))) << "window setting off";
  EXPECT_TRUE(shell::is_window_visible("main")) << "close setting off";

  // Play time counts whole seconds: let one pass.
  pump_until([&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(1100); }, 5000);
  end_game();
  // The natives folder goes after the game exits, and the running count returns to its value
  // before launch.
  EXPECT_TRUE(pump_until([&] { return !fs::exists(natives); }, 10000)) << "natives removed after the exit";
  EXPECT_EQ(g_running_games.load(), running_before);

  std::string log = read_file(launch_log());
  EXPECT_NE(log.find("host_env _JAVA_OPTIONS=Some(\"-Dpellux.test=1\")"), std::string::npos) << log;
  EXPECT_NE(log.find("pid=" + std::to_string(*pid)), std::string::npos);
  EXPECT_NE(log.find("[STDOUT] stand-in out"), std::string::npos);
  EXPECT_NE(log.find("[STDERR] stand-in err"), std::string::npos);
  // The access token value is masked in the log.
  EXPECT_NE(log.find("--accessToken ????????"), std::string::npos);
  // The tail read by pid must match the whole diagnostic log file.
  auto tail = read_session_log_tail(*pid);
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(*tail, log);
  // The watcher saves the play time after the EXIT line.
  EXPECT_TRUE(pump_until([&] { return storage::get_instance(instance.id).value().playTimeSeconds >= 1; }, 10000));
}

// The stored token expires in 4 minutes, close enough to force one token request and one login
// request. The new access token reaches the game but never the log. Both window settings are on,
// so a log window opens and the main window hides while the game runs.
TEST_F(Launch, AccountWithTokenNearExpiryIsRefreshedAndWindowsFollowTheSettings) {
  serve_chain(nlohmann::json{{"id", "uuid-1"}, {"name", "A&B#1"}, {"skins", nlohmann::json::array()}});
  store_accounts({meta("acc-1", testing::kNowMs + 4 * 60 * 1000)}, "acc-1");
  set_settings(true, true);

  auto pid = launch();
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_EQ(requests_to(testing::kTokenPath), 1u);
  EXPECT_EQ(requests_to(testing::kLoginPath), 1u);
  std::vector<std::string> argv = game_argv();
  EXPECT_EQ(value_after(argv, "--accessToken"), "mc-access-2");
  EXPECT_EQ(value_after(argv, "--username"), "A&B#1");
  EXPECT_EQ(read_file(launch_log()).find("mc-access-2"), std::string::npos) << "the token stays out of the log";

  std::string label = "session-logs-" + std::to_string(*pid);
  ASSERT_TRUE(platform::has_window(label));
  auto* view = WEBKIT_WEB_VIEW(shell::window_webview(label));
  ASSERT_NE(view, nullptr);
  // The account name A&B#1 goes into the log window's URL percent-encoded, as A%26B%231.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)),
            platform::app_url("/index.html?pelluxLogs=" + std::to_string(*pid) + "&account=A%26B%231"));
  EXPECT_FALSE(shell::is_window_visible("main")) << "hidden while the game runs";

  end_game();
  // After the exit the main window comes back and the log window closes.
  EXPECT_TRUE(pump_until([] { return shell::is_window_visible("main"); }, 10000));
  EXPECT_TRUE(pump_until([&] { return !platform::has_window(label); }, 10000));
}

TEST_F(Launch, AccountChoiceFailuresAndAFreshTokenUseNoRefresh) {
  // Six minutes left: no request; the first stored account plays without an active id.
  store_accounts({meta("acc-1", testing::kNowMs + 6 * 60 * 1000), meta("acc-2")}, std::nullopt);
  // With 6 minutes left, acc-1's token is used as stored, and no active id means the first account
  // plays.
  auto pid = launch();
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_EQ(requests_to(testing::kTokenPath), 0u);
  std::vector<std::string> argv = game_argv();
  EXPECT_EQ(value_after(argv, "--accessToken"), "acc-1-access");
  EXPECT_EQ(value_after(argv, "--xuid"), "old-xid");
  end_game();

  std::uint64_t running = g_running_games.load();
  // An unknown account id fails only after the install, as the version file requests show.
  auto unknown = launch(std::string("nobody"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Compte Minecraft introuvable.");
  EXPECT_GT(requests_to("/versions/1.20.1.json"), 0u) << "the install ran first";

  // An active id naming no stored account gets its own text.
  store_accounts({meta("acc-1")}, "removed");
  auto dangling = launch();
  ASSERT_FALSE(dangling.ok());
  EXPECT_EQ(dangling.error(), "Compte actif introuvable.");

  // A failed refresh stops the launch; the game never starts with the old token.
  server.route("POST", testing::kTokenPath, Reply::status_only(400, "{\"error\":\"invalid_grant\"}"));
  // A token at its expiry time must be refreshed, and the refresh answer is a 400.
  store_accounts({meta("acc-1", testing::kNowMs)}, "acc-1");
  // The old argv file is removed so that any game started by this launch would write a fresh one.
  fs::remove(game_dir / "stand-in-argv.txt");
  auto refused = launch(std::string("acc-1"));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(g_running_games.load(), running);
  // Either the folder is gone or it is empty; both show the failed launch kept no natives.
  EXPECT_FALSE(fs::exists(home.launcher_dir() / "runtime-natives") &&
               !fs::is_empty(home.launcher_dir() / "runtime-natives"))
      << "a failed launch leaves no natives folder";
}

// Two launches of one instance each get their own pid, session log and natives folder.
TEST_F(Launch, TwoGamesRunAtOnceEachWithItsOwnSessionAndNatives) {
  std::uint64_t running = g_running_games.load();
  auto first = launch();
  ASSERT_TRUE(first.ok()) << first.error();
  game_argv();
  // Removing the first argv file makes game_argv wait until the second game has written its own.
  fs::remove(game_dir / "stand-in-argv.txt");
  auto second = launch();
  ASSERT_TRUE(second.ok()) << second.error();
  game_argv();
  EXPECT_NE(*first, *second);
  EXPECT_EQ(g_running_games.load(), running + 2);
  // A second launcher process starting now keeps both games' natives: each folder names its game.
  remove_leftover_natives_folders();
  std::set<std::string> owners;
  for (const auto& entry : fs::directory_iterator(home.launcher_dir() / "runtime-natives")) {
    const std::string record = testing::read_file(entry.path() / kNativesOwnerFileName);
    // The owner file's first space-separated field is the pid of the game using that folder.
    owners.insert(record.substr(0, record.find(' ')));
  }
  EXPECT_EQ(owners, (std::set<std::string>{std::to_string(*first), std::to_string(*second)}));
  {
    std::lock_guard lock(sessions().mutex);
    EXPECT_EQ(sessions().logs.count(*first), 1u);
    EXPECT_EQ(sessions().logs.count(*second), 1u);
  }
  // Both games run in one game folder and watch the same exit file, so one write ends them both.
  std::ofstream(game_dir / "stand-in-exit") << "0";
  EXPECT_TRUE(pump_until([&] { return g_running_games.load() == running; }, 30000));
  EXPECT_TRUE(pump_until([&] { return fs::is_empty(home.launcher_dir() / "runtime-natives"); }, 10000));
}

// 1.12.2 needs Java 8, which no configured path gives here. The jre-legacy runtime is downloaded,
// with a script answering as 1.8.0_392.
TEST_F(Launch, Java8VersionRunsOnItsDownloadedRuntimeWithItsNatives) {
  testing::JavaRuntimeFixture runtime(server);
  runtime.serve_runtime("jre-legacy", nlohmann::json::object(), testing::JavaRuntimeFixture::java_script("1.8.0_392"));
  nlohmann::json version = mojang.add_real_version("mojang-version-1.12.2.json");
  fs::path zip = home.root() / "natives.zip";
  testing::make_zip(zip, {{"liblwjgl64.so", "native"}, {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0"}});
  std::string natives_zip = read_file(zip);
  int natives_jars = 0;
  // Each library with a natives-linux classifier gets the same zip, with its digest and size
  // rewritten to match.
  for (auto& library : version["libraries"]) {
    auto& classifiers = library["downloads"]["classifiers"];
    if (!classifiers.is_object() || !classifiers.contains("natives-linux")) continue;
    auto& download = classifiers["natives-linux"];
    mojang.add_body("/libraries/" + download["path"].get<std::string>(), natives_zip);
    download["sha1"] = testing::MojangFixture::sha1(natives_zip);
    download["size"] = natives_zip.size();
    ++natives_jars;
  }
  ASSERT_GT(natives_jars, 0);
  std::string jar = read_file(PELLUX_STAND_IN_GAME_JAR);
  version["downloads"]["client"]["sha1"] = testing::MojangFixture::sha1(jar);
  version["downloads"]["client"]["size"] = jar.size();
  mojang.add_body("/client/1.12.2.jar", jar);
  mojang.serve_version("1.12.2", version);
  instance = storage::create_instance_body({"Ancienne", "1.12.2", records::LoaderType::Vanilla, std::nullopt}).value();
  game_dir = storage::instance_game_dir(instance.id).value();

  auto pid = launch();
  ASSERT_TRUE(pid.ok()) << pid.error();
  std::vector<std::string> argv = game_argv();
  fs::path java = home.launcher_dir() / "runtimes" / "jre-legacy" / "bin" / "java";
  std::string natives;
  for (const auto& a : argv) {
    if (a.starts_with("-Djava.library.path=")) natives = a.substr(20);
  }
  // Only the library file is extracted; the zip's META-INF folder is left out.
  EXPECT_EQ(read_file(fs::path(natives) / "liblwjgl64.so"), "native");
  EXPECT_FALSE(fs::exists(fs::path(natives) / "META-INF"));
  EXPECT_TRUE(value_after(argv, "-cp").ends_with("/minecraft/versions/1.12.2/1.12.2.jar"));
  EXPECT_EQ(value_after(argv, "--version"), "1.12.2");
  std::string console;
  for (const auto& l : log_lines()) console += l;
  // The console names the downloaded runtime's java, not the configured one.
  EXPECT_NE(console.find("[Pellux Launcher] Java: " + java.string() + " (Java 8)\n"), std::string::npos) << console;
  end_game();
}

TEST_F(Launch, JavaThatCannotStartAnswersTheSystemsTextAndLeavesNoSession) {
  // Answers the probe as Java 17, then can no longer be run.
  fs::path java = home.root() / "java17" / "bin" / "java";
  // The script answers the probe as Java 17 and then removes its own execute bit. The spawn that
  // follows fails with the system's "Permission denied" text.
  testing::write_script(java, "echo 'openjdk version \"17.0.9\"' >&2\nchmod -x \"$0\"\n");
  set_settings(true, false, java.string());
  std::uint64_t running = g_running_games.load();
  std::size_t sessions_before;
  {
    std::lock_guard lock(sessions().mutex);
    sessions_before = sessions().logs.size();
  }
  auto pid = launch();
  ASSERT_FALSE(pid.ok());
  // Neither the running count nor the sessions change, even with the log-window setting on.
  EXPECT_EQ(pid.error(), "Permission denied");
  EXPECT_EQ(g_running_games.load(), running);
  {
    std::lock_guard lock(sessions().mutex);
    EXPECT_EQ(sessions().logs.size(), sessions_before);
  }
  std::string log = read_file(launch_log());
  EXPECT_TRUE(log.ends_with("SPAWN_ERROR=Permission denied\n")) << log;
}


// Session threads alive in this process: the game's readers and exit watcher.
int live_session_threads() {
  // Counts this process's threads whose names begin with pellux-game. Those are the ones the test
  // treats as a game session's readers and exit watcher. A /proc folder that cannot be read gives
  // 0.
  int count = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    if (read_file(task.path() / "comm").starts_with("pellux-game")) ++count;
  }
  return count;
}

// The launcher's exit while the launch waits for the account's token refresh, as the launcher
// leaves after its main loop; the refresh is answered once the exit has begun. Runs in a fresh
// process: the runtime ends once. The status says what went wrong.
[[noreturn]] void exit_during_refresh(const std::function<Result<std::uint32_t>()>& launch_body,
                                      const std::shared_ptr<testing::Gate>& token_reply, const fs::path& natives) {
  // Each _Exit code from 2 to 9 names the check that failed, since EXPECT_EXIT sees only the code.
  // _Exit also skips destructors and atexit handlers after the runtime's shutdown.
  app::install_runtime_seams();  // the game's threads are the runtime's, as in the launcher
  auto answer = std::make_shared<std::optional<Result<std::uint32_t>>>();
  // The launch runs on the command pool, as a launcher command would. Its result is kept in a
  // shared optional that outlives this frame.
  if (!app::command_pool().post([answer, launch_body] { answer->emplace(launch_body()); })) std::_Exit(2);
  // The token request is held at the gate, so the launch waits inside the refresh.
  if (!token_reply->wait_arrivals(1, std::chrono::seconds(150))) std::_Exit(3);
  // The gate opens only once stopping has begun, so the refresh answer arrives after the exit
  // started.
  std::thread answer_refresh([token_reply] {
    while (!app::stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    token_reply->open();
  });
  // The shutdown must finish within kExitGrace; joined reports whether every runtime thread ended.
  const bool joined = app::shutdown_runtime(app::kExitGrace);
  answer_refresh.join();
  const bool started = answer->has_value() && answer->value().ok();
  // A game that did start is killed so it outlives nothing, then the check below fails.
  if (started) (void)::kill(static_cast<pid_t>(*answer->value()), SIGKILL);
  if (!joined) std::_Exit(4);
  if (!answer->has_value()) std::_Exit(5);
  // The launch must have ended with a Cancelled result, and must have left no session threads, no
  // running count and no filled natives folder.
  if (started || answer->value().kind() != ErrorKind::Cancelled) std::_Exit(6);
  if (live_session_threads() != 0) std::_Exit(7);
  if (g_running_games.load() != 0) std::_Exit(8);
  if (fs::exists(natives) && !fs::is_empty(natives)) std::_Exit(9);
  std::_Exit(0);
}

TEST_F(Launch, AnExitDuringTheAccountRefreshStartsNoGameAndEndsEveryThread) {
  // With the threadsafe style, the death test re-runs the binary, so the child process gets a
  // fresh runtime that can end only once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  serve_chain();
  auto token_reply = std::make_shared<testing::Gate>();
  server.route("POST", testing::kTokenPath,
               Reply::json({{"access_token", "ms-access"}, {"refresh_token", "ms-refresh-2"}}).with_gate(token_reply));
  // One minute before expiry, so the launch must refresh and then wait at the gate.
  store_accounts({meta("acc-1", testing::kNowMs + 60 * 1000)}, "acc-1");
  // The job carries the runtime's stop token, so the shutdown can cancel the launch.
  auto body = [this] { return launch_game(jobs::Job(sink(), kProgressEvent, app::stop_token()), instance, std::nullopt); };
  EXPECT_EXIT(exit_during_refresh(body, token_reply, home.launcher_dir() / "runtime-natives"),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pellux::minecraft
