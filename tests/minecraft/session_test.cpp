// Game sessions with real children (sh -c scripts through the process layer): the launch log, the
// output readers, the exit watcher, the session map and the log tail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "minecraft/launch_log.hpp"
#include "minecraft/presence_channel.hpp"
#include "minecraft/session.hpp"
#include "platform/process.hpp"
#include "storage/instance_store.hpp"
#include "support/as_player.hpp"
#include "support/event_recorder.hpp"
#include "support/fake_windows.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::minecraft {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// Splits on line feeds and drops the empty piece after the last one. A trailing fragment with no
// line feed fails the check below and is left out. Empty text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the log ends with a line feed";
  return out;
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    records::MinecraftInstance instance;
    instance.id = "inst";
    instance.name = "Survie";
    instance.minecraftVersion = "1.20.1";
    // The instance is saved so that play time can be read back from the store after the watcher
    // adds to it.
    ASSERT_TRUE(storage::save_instance(instance).ok());
    game_dir_ = *storage::instance_game_dir("inst");
    natives_ = home_.launcher_dir() / "runtime-natives" / "6f1c1a3e-0000-4000-8000-000000000001";
    // The natives folder holds one file, so a test can see whether the watcher deleted it.
    write_file(natives_ / "liblwjgl.so", "so");
    // g_running_games is process-wide and may be nonzero after earlier tests, so tests compare
    // against this snapshot rather than against zero.
    running_before_ = g_running_games.load();
  }

  // Starts a child as the launch does, with its log, map entry and counter.
  GameSession start(const std::string& script) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    options.working_dir = game_dir_;
    options.output = platform::StreamMode::Pipe;
    options.error = platform::StreamMode::Pipe;
    // The log is opened before the spawn, as in a launch.
    auto log = open_launch_log(game_dir_);
    EXPECT_TRUE(log.ok());
    auto child = platform::spawn_process(options);
    EXPECT_TRUE(child.ok()) << (child ? "" : child.error());
    GameSession session;
    session.sink = events_.sink();
    session.pid = static_cast<std::uint32_t>(child->pid);
    session.account_name = std::string(kOfflineSessionAccount);
    session.instance_id = "inst";
    session.log = *log;
    session.natives_dir = natives_;
    // The pid line is written first. record_session maps the pid to the log path for
    // read_session_log_tail, and the counter is raised for the watcher to lower.
    write_launch_log_pid(session.log, session.pid);
    record_session(session.pid, session.log->path());
    g_running_games.fetch_add(1);
    // The pipe ends wait in the fixture until run_to_end moves out the most recent pair.
    outputs_.emplace_back(std::move(child->output));
    errors_.emplace_back(std::move(child->error));
    return session;
  }

  // Both readers to the end of their streams, then the watcher on this thread.
  void run_to_end(GameSession& session, std::chrono::milliseconds played = 0ms) {
    auto t0 = std::chrono::steady_clock::now();
    session.started = t0;
    // The clock is frozen at start plus played, so elapsed time and play time are exact: 125400 ms
    // gives elapsed_ms=125400.
    session.clock = [t0, played] { return t0 + played; };
    std::thread out(game_output_reader, session, std::move(outputs_.back()), OutputStream::Stdout);
    std::thread err(game_output_reader, session, std::move(errors_.back()), OutputStream::Stderr);
    out.join();
    err.join();
    // Both readers are joined before the watcher runs, so every output line precedes the EXIT
    // line, which is then last.
    game_exit_watcher(session);
  }

  std::uint64_t play_time() { return storage::get_instance("inst")->playTimeSeconds; }
  std::string log_text() { return read_file(game_dir_ / "logs" / "pellux-launch-diagnostic.log"); }
  // The texts of `minecraft:log` and the lines of `minecraft:session-log`.
  std::vector<std::string> texts_sent(std::string_view name) const {
    std::vector<std::string> out;
    for (const nlohmann::json& j : events_.payloads(name)) {
      // minecraft:log payloads are plain strings, while minecraft:session-log payloads are objects
      // holding the text under "line".
      out.push_back(j.is_string() ? j.get<std::string>() : j["line"].get<std::string>());
    }
    return out;
  }

  testing::TempDataHome home_;
  std::filesystem::path game_dir_;
  std::filesystem::path natives_;
  std::uint64_t running_before_ = 0;
  testing::EventRecorder events_;
  std::vector<util::UniqueFd> outputs_;
  std::vector<util::UniqueFd> errors_;
};

TEST_F(Session, AGameThatPrintsAndExitsWithOne) {
  // The child prints one line on each stream and exits with 1.
  GameSession session = start("echo hello; echo oops >&2; exit 1");
  EXPECT_EQ(g_running_games.load(), running_before_ + 1);
  // 125400 ms of play: the store gains 125 whole seconds, and the console reports 2 min, since
  // 125.4 s is just over two minutes.
  run_to_end(session, 125400ms);

  std::vector<std::string> log = lines_of(log_text());
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "pid=" + std::to_string(session.pid));
  std::vector<std::string> output(log.begin() + 1, log.begin() + 3);
  // Stdout and stderr have separate reader threads, so their order in the log is not fixed.
  // Sorting compares them as a set.
  std::sort(output.begin(), output.end());
  EXPECT_EQ(output, (std::vector<std::string>{"[STDERR] oops", "[STDOUT] hello"}));
  EXPECT_EQ(log[3], "EXIT code=Some(1) success=false elapsed_ms=125400");

  EXPECT_EQ(g_running_games.load(), running_before_);
  EXPECT_EQ(play_time(), 125u);
  // After a wait that succeeded, the natives folder is gone.
  EXPECT_FALSE(std::filesystem::exists(natives_));

  // The raw JSON text is compared, so key order and the line feed kept inside "line" both matter.
  std::string hello = R"({"account":"Hors-ligne","line":"hello\n","pid":)" + std::to_string(session.pid) + "}";
  std::vector<std::string> session_lines = events_.texts(kSessionLogEvent);
  EXPECT_NE(std::find(session_lines.begin(), session_lines.end(), hello), session_lines.end());
  // The session-log stream ends with the close notice carrying the code.
  EXPECT_EQ(texts_sent(kSessionLogEvent).back(), "\nMinecraft fermé — code Some(1)\n");
  std::vector<std::string> console = texts_sent(kLogEvent);
  EXPECT_NE(std::find(console.begin(), console.end(), "hello\n"), console.end());
  EXPECT_EQ(console.back(), "\nMinecraft fermé (code Some(1)) · session 2 min.\n");

  // The log stays readable by its pid after the end.
  auto tail = read_session_log_tail(session.pid);
  ASSERT_TRUE(tail.ok());
  // The log is far under a MiB, so its tail is the whole file.
  EXPECT_EQ(*tail, log_text());
}

// A tool installs no starter: its process ends only once its game's session threads have, so the
// last line and the exit line reach the log instead of dying with the process.
TEST_F(Session, WithoutAStarterTheProcessEndsOnceItsSessionThreadsHave) {
  auto run = [this] {
    // The child sleeps 0.3 s, so std::exit runs well before "fin" and the exit are handled.
    GameSession session = start("sleep 0.3; echo fin; exit 0");
    session.started = std::chrono::steady_clock::now();
    start_game_output_reader(session, std::move(outputs_.back()), OutputStream::Stdout);
    start_game_output_reader(session, std::move(errors_.back()), OutputStream::Stderr);
    start_game_exit_watcher(session);
    std::exit(0);
  };
  // EXPECT_EXIT runs run() in a child process. std::exit(0) there must wait for the reader and
  // watcher threads, and the lines checked below were written by that child.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  std::vector<std::string> log = lines_of(log_text());
  ASSERT_EQ(log.size(), 3u) << log_text();
  // The reader and the exit watcher are separate threads: under load either line may come first.
  std::vector<std::string> last(log.begin() + 1, log.end());
  std::ranges::sort(last);
  // rfind at position 0 is a prefix check; the elapsed part varies here because the real clock is
  // used.
  EXPECT_EQ(last[0].rfind("EXIT code=Some(0) success=true", 0), 0u) << log_text();
  EXPECT_EQ(last[1], "[STDOUT] fin") << log_text();
}

TEST_F(Session, OutputLinesCrLfInvalidUtf8LongAndUnterminated) {
  // The output holds a CRLF line, a line with the byte 0xff, a 9000-byte line and a last line with
  // no line feed.
  GameSession session = start(
      "printf 'crlf\\r\\n'; printf 'bad \\377 byte\\n'; printf 'after\\n';"
      "head -c 9000 /dev/zero | tr '\\0' x; printf '\\n'; printf 'last'");
  run_to_end(session);
  std::vector<std::string> log = lines_of(log_text());
  // The CR is stripped, and the line holding the invalid byte is expected in neither log nor
  // console. The long line is kept whole, and the unterminated line still becomes a line. Elapsed
  // is 0 because the clock never advances.
  EXPECT_EQ(log, (std::vector<std::string>{"pid=" + std::to_string(session.pid), "[STDOUT] crlf", "[STDOUT] after",
                                           "[STDOUT] " + std::string(9000, 'x'), "[STDOUT] last",
                                           "EXIT code=Some(0) success=true elapsed_ms=0"}));
  std::vector<std::string> console = texts_sent(kLogEvent);
  EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 4),
            (std::vector<std::string>{"crlf\n", "after\n", std::string(9000, 'x') + "\n", "last\n"}));
  // Under one second: no play time, "0 min".
  EXPECT_EQ(play_time(), 0u);
  // 0 ms of play reads as 0 min.
  EXPECT_EQ(console.back(), "\nMinecraft fermé (code Some(0)) · session 0 min.\n");
}

// A line far longer than one read is still cut exactly at its line feed, with the lines around it.
TEST_F(Session, ALineOfSeveralMegabytesIsOneLine) {
  // Three million bytes with no line feed, then a CRLF, must come out as one line with the CR
  // removed.
  GameSession session = start(
      "printf 'before\\n'; head -c 3000000 /dev/zero | tr '\\0' y; printf '\\r\\nafter\\n'");
  run_to_end(session);
  std::vector<std::string> log = lines_of(log_text());
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "[STDOUT] before");
  // The comparison is written with == inside EXPECT_TRUE so a failure prints only the size, not
  // three million bytes.
  EXPECT_TRUE(log[2] == "[STDOUT] " + std::string(3000000, 'y')) << log[2].size();
  EXPECT_EQ(log[3], "[STDOUT] after");
}

TEST_F(Session, AKilledGameHasNoCodeAndPlayTimeSaturates) {
  ASSERT_TRUE(storage::update_instance("inst", [](records::MinecraftInstance& i) -> Status {
                // Play time starts at the largest 64-bit value.
                i.playTimeSeconds = std::numeric_limits<std::uint64_t>::max();
                return {};
              }).ok());
  // The shell kills itself with signal 9, so the exit has no code.
  GameSession session = start("kill -9 $$");
  run_to_end(session, 5000ms);
  EXPECT_EQ(lines_of(log_text()).back(), "EXIT code=None success=false elapsed_ms=5000");
  EXPECT_EQ(texts_sent(kLogEvent).back(), "\nMinecraft fermé (code None) · session 0 min.\n");
  // Adding 5 s to the maximum stays at the maximum instead of wrapping to 4. The console shows 0
  // min, as 5 s is under a minute.
  EXPECT_EQ(play_time(), 18446744073709551615u);
}

TEST_F(Session, AFailedWaitKeepsTheNativesAndAddsNoPlayTime) {
  GameSession session = start("exit 0");
  ASSERT_TRUE(platform::wait_process(static_cast<pid_t>(session.pid)).ok());  // reaped: the watcher cannot wait
  run_to_end(session, 60000ms);
  std::vector<std::string> log = lines_of(log_text());
  // Only the pid line and the WAIT_ERROR line are present: no EXIT line.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[1].starts_with("WAIT_ERROR=")) << log[1];
  // substr(11) drops the 11-character "WAIT_ERROR=" prefix, so the session log must show the same
  // error text.
  EXPECT_EQ(texts_sent(kSessionLogEvent).back(), "Erreur de session : " + log[1].substr(11) + "\n");
  EXPECT_EQ(g_running_games.load(), running_before_);
  // The counter still drops, but no play time is added and the natives folder stays.
  EXPECT_EQ(play_time(), 0u);
  EXPECT_TRUE(std::filesystem::exists(natives_));
}

TEST_F(Session, OnlyTheLastGameToEndPostsIdleAndShowsTheMainWindow) {
  testing::FakeWindows::Installed windows;
  platform::WindowSpec main;
  main.label = "main";
  ASSERT_TRUE(windows->open_window(main).ok());
  ASSERT_TRUE(windows->hide_window("main"));
  auto channel = std::make_shared<PresenceChannel>();
  channel = set_presence_sender_once(channel);  // process-wide: may be an earlier test's
  // Messages left from an earlier test are drained, so the checks below see only this test's.
  while (channel->receive_for(0ms)) {
  }

  std::filesystem::path marker_a = home_.root() / "a", marker_b = home_.root() / "b";
  // Each child loops until its marker file exists, so the test decides when each game ends.
  GameSession a = start("while [ ! -e '" + marker_a.string() + "' ]; do sleep 0.01; done");
  GameSession b = start("while [ ! -e '" + marker_b.string() + "' ]; do sleep 0.01; done");
  for (GameSession* s : {&a, &b}) {
    s->window_label = "session-logs-" + std::to_string(s->pid);
    platform::WindowSpec spec;
    spec.label = *s->window_label;
    ASSERT_TRUE(windows->open_window(spec).ok());
  }
  // The watcher blocks until its child exits, which happens only after the marker is written, so
  // it needs its own thread.
  std::thread watcher_a(game_exit_watcher, a);
  write_file(marker_a, "");
  watcher_a.join();
  // The fake applies window operations queued by the watcher only here, so the window checks
  // follow run_pending.
  windows->run_pending();
  EXPECT_FALSE(windows->has_window(*a.window_label));
  EXPECT_TRUE(windows->has_window(*b.window_label));
  // With b still running, the main window stays hidden and no presence message is posted.
  EXPECT_FALSE(windows->is_visible("main"));
  EXPECT_EQ(channel->receive_for(0ms), std::nullopt);

  std::thread watcher_b(game_exit_watcher, b);
  write_file(marker_b, "");
  watcher_b.join();
  windows->run_pending();
  EXPECT_FALSE(windows->has_window(*b.window_label));
  EXPECT_TRUE(windows->is_visible("main"));
  // The last game's end posts a message holding nullopt, the idle one, and shows the main window
  // again.
  EXPECT_EQ(channel->receive_for(0ms), std::optional<PresenceMessage>(std::in_place, std::nullopt));  // idle
  EXPECT_EQ(g_running_games.load(), running_before_);
}

TEST_F(Session, LaunchLogHeaderAndTheStartError) {
  // Quotes and a backslash must come out escaped in the Some(...) form. An unset variable and one
  // holding invalid UTF-8 both log None.
  testing::ScopedEnv set("_JAVA_OPTIONS", "-Xmx1G \"q\"\\");
  testing::ScopedEnv unset("JAVA_TOOL_OPTIONS", std::nullopt);
  testing::ScopedEnv invalid("JDK_JAVA_OPTIONS", std::string("\xff"));
  auto log = open_launch_log(game_dir_);
  ASSERT_TRUE(log.ok());
  // The --accessToken value "tok" is logged as eight question marks, so not even its length shows.
  // Other arguments are written as given.
  LaunchLogHeader header{"inst",  records::LoaderType::Fabric, "1.20.1", 17, "/usr/bin/java", game_dir_,
                         {"-cp", "a:b", "--accessToken", "tok", "--width", "1280"}};
  write_launch_log_header(*log, header);
  write_launch_log_spawn_error(*log, "Permission denied (os error 13)");
  std::vector<std::string> lines = lines_of(log_text());
  // The nine lines are: the epoch line, the instance summary, java_path, cwd, args, three host_env
  // lines and SPAWN_ERROR.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_TRUE(lines[0].starts_with("Pellux Launcher launch diagnostic | epoch=")) << lines[0];
  // stoull reads the digits after the first '=' and stops at the first non-digit. The bound only
  // checks that the value is plausible epoch seconds.
  EXPECT_GT(std::stoull(lines[0].substr(lines[0].find('=') + 1)), 1700000000u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"instance=inst | loader=fabric | minecraft=1.20.1 | java=17",
                                      "java_path=/usr/bin/java", "cwd=" + game_dir_.string(),
                                      "args=-cp a:b --accessToken ???????? --width 1280",
                                      R"(host_env _JAVA_OPTIONS=Some("-Xmx1G \"q\"\\"))",
                                      "host_env JAVA_TOOL_OPTIONS=None", "host_env JDK_JAVA_OPTIONS=None",
                                      "SPAWN_ERROR=Permission denied (os error 13)"}));
}

TEST_F(Session, ASecondLaunchEmptiesTheLogAndTheFirstWritesAtTheNewEnd) {
  auto first = open_launch_log(game_dir_);
  ASSERT_TRUE(first.ok());
  append_launch_log_line(*first, std::string(4000, 'a'));
  // The second open empties the file and drops the 4000 bytes.
  auto second = open_launch_log(game_dir_);
  ASSERT_TRUE(second.ok());
  append_launch_log_line(*second, "pid=2");
  // The first handle's write must land right after "pid=2", not at its old offset past the 4000
  // bytes.
  append_launch_log_line(*first, "[STDOUT] late");
  EXPECT_EQ(log_text(), "pid=2\n[STDOUT] late\n");
}

// What a player or a mod put in the log's place is neither waited on nor written through: a pipe,
// a link or a file with another name is replaced by the log, the other file left as it was. A log
// the player may not open (read-only, another user's) is replaced too, in a folder the player may
// write: it never keeps a game from starting.
TEST_F(Session, ThePlaceOfTheLogHoldsSomethingElse) {
  const std::filesystem::path path = game_dir_ / "logs" / "pellux-launch-diagnostic.log";
  const std::filesystem::path other = home_.root() / "other.txt";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool as_player = false;  // the launch opens the log as the player, whose folder `logs` is
  };
  // Writes an old log, then sets its owner and mode for the permission cases.
  auto old_log = [&](uid_t owner, std::filesystem::perms mode) {
    write_file(path, "an old log\n");
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    std::filesystem::permissions(path, mode);
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {"link to a file", [&] { std::filesystem::create_symlink(other, path); }},
      {"link to nothing", [&] { std::filesystem::create_symlink(home_.root() / "made.txt", path); }},
      {"second name of a file", [&] { std::filesystem::create_hard_link(other, path); }},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to a pipe", [&] {
         ASSERT_EQ(::mkfifo((home_.root() / "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink(home_.root() / "pipe", path);
       }},
      {"the player's read-only log",
       [&] { old_log(testing::kPlayerId, perms::owner_read | perms::group_read | perms::others_read); }, true},
      {"another user's log", [&] { old_log(0, perms::owner_read | perms::owner_write); }, true},
  };
  // The logs folder is made first and given to the player, so the cases run as the player may
  // replace the log inside it.
  std::filesystem::create_directories(path.parent_path());
  testing::give_folder_to_player(home_.root(), path.parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_player && !testing::can_act_as_player()) continue;  // the bits alone refuse: tried as root only
    // Leftovers of the previous case are removed: the pipe, the link target and whatever sits at
    // the log path.
    for (const char* name : {"pipe", "made.txt"}) std::filesystem::remove(home_.root() / name);
    std::filesystem::remove_all(path);
    write_file(other, "the player's file");
    c.make();
    // Detached: an open that waits on a pipe never returns; a reader then lets it go.
    auto outcome = std::make_shared<std::promise<Result<LaunchLogHandle>>>();
    auto done = outcome->get_future();
    // The promise is shared so the detached thread can still fulfil it after the wait gives up.
    // The player identity is taken only inside that thread.
    std::thread([dir = game_dir_, outcome, as_player = c.as_player] {
      std::optional<testing::AsPlayer> player;
      if (as_player) player.emplace();
      outcome->set_value(open_launch_log(dir));
    }).detach();
    const bool answered = done.wait_for(10s) == std::future_status::ready;
    // Opening the pipe for reading releases an open that waits for a reader, so the detached
    // thread can finish. This reader closes at once.
    if (!answered) util::UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(answered) << "the open waits on a pipe";
    auto log = done.get();
    ASSERT_TRUE(log.ok()) << log.error();
    append_launch_log_line(*log, "pid=1");
    // symlink_status does not follow links, so this fails if a link or pipe is still in the log's
    // place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(log_text(), "pid=1\n");
    // The other file is untouched, and no file was created through the dangling link.
    EXPECT_EQ(read_file(other), "the player's file");
    EXPECT_FALSE(std::filesystem::exists(home_.root() / "made.txt"));
  }
}

TEST_F(Session, AFolderInTheLogsPlaceIsNamed) {
  // A directory holding a file sits where the log goes.
  write_file(game_dir_ / "logs" / "pellux-launch-diagnostic.log" / "kept.txt", "kept");
  auto log = open_launch_log(game_dir_);
  ASSERT_FALSE(log.ok());
  // The error names the path and the system error, and the folder keeps its content.
  EXPECT_EQ(log.error(), "Diagnostic " + (game_dir_ / "logs" / "pellux-launch-diagnostic.log").string() +
                             ": Is a directory (os error 21)");
  EXPECT_EQ(read_file(game_dir_ / "logs" / "pellux-launch-diagnostic.log" / "kept.txt"), "kept");
}

TEST_F(Session, TheLogCannotBeOpened) {
  // A regular file named logs means the log's parent is not a directory.
  write_file(game_dir_ / "logs", "a file in the folder's place");
  auto log = open_launch_log(game_dir_);
  ASSERT_FALSE(log.ok());
  EXPECT_EQ(log.error(), "Diagnostic " + (game_dir_ / "logs" / "pellux-launch-diagnostic.log").string() +
                             ": Not a directory (os error 20)");
}

TEST_F(Session, LogTail) {
  // 3,000,000 bytes whose last MiB starts inside a two-byte character.
  std::string text(3000000 - 1048576 - 1, 'a');
  text += "é";  // its second byte is the first kept one
  text += std::string(1048576 - 1, 'b');
  ASSERT_EQ(text.size(), 3000000u);
  std::filesystem::path path = home_.root() / "big.log";
  write_file(path, text);
  // A pid with no real process, mapped straight to the file.
  record_session(4000001, path);
  auto tail = read_session_log_tail(4000001);
  ASSERT_TRUE(tail.ok());
  // The leftover byte of the cut character is expected as the three bytes shown, not copied raw,
  // followed by every 'b'.
  EXPECT_EQ(*tail, "\xEF\xBF\xBD" + std::string(1048576 - 1, 'b'));

  std::filesystem::remove(path);
  // A pid that is still recorded but whose file was removed gives the system error text.
  auto gone = read_session_log_tail(4000001);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");

  // A pid never recorded gives its own message rather than a file error.
  auto unknown = read_session_log_tail(4000002);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Session inconnue");
}

}  // namespace
}  // namespace pellux::minecraft
