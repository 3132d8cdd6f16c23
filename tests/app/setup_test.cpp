// The setup hook, the close guard's decisions and the channel rule (no display needed).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "minecraft/natives.hpp"
#include "minecraft/presence.hpp"
#include "minecraft/session.hpp"
#include "app/setup.hpp"
#include "launcher/run.hpp"
#include "app/task_pool.hpp"
#include "platform/process.hpp"
#include "platform/resolver.hpp"
#include "util/handles.hpp"
#include "app_test_env.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/hung_name_service.hpp"
#include "support/scratch_dir.hpp"

namespace pellux::app {
namespace {

using launcher::main_window_close_guard;
using launcher::shell_options;

using minecraft::g_running_games;
using minecraft::presence_post;
using minecraft::presence_sender;
using minecraft::PresenceChannel;
using minecraft::PresenceMessage;
using testing::TempHome;
using SetupHook = TempHome;

// What the presence worker received. The channel and its worker live as long as the process, so
// a setup run earlier in this process (another test, a repeat) may own them: the sink outlives
// every test and each test looks only at what arrived after its own setup.
struct PresenceSink {
  std::mutex mutex;
  std::vector<PresenceMessage> received;
};
PresenceSink& presence_sink() {
  static PresenceSink* sink = new PresenceSink;  // never destroyed: the worker is never joined
  return *sink;
}

// The start-up clean-ups run off the path to the first paint: they are done a moment later.
bool gone_soon(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !std::filesystem::exists(path);
}

TEST_F(SetupHook, LaysOutTheDataFolderAndPostsOneIdlePresence) {
  auto worker = [](std::shared_ptr<PresenceChannel> channel) {
    for (;;) {
      auto message = channel->receive_for(std::chrono::seconds(30));
      if (!message) continue;
      std::lock_guard lock(presence_sink().mutex);
      presence_sink().received.push_back(*message);
    }
  };
  std::size_t before = 0;
  {
    std::lock_guard lock(presence_sink().mutex);
    before = presence_sink().received.size();
  }
  // A store write killed long ago left its temporary beside settings.json: the start-up sweeps it.
  const auto left = data_folder() / ".settings.json.tmp-0123456789ab";
  pellux::testing::write_file(left, "{");
  pellux::testing::age_file(left, std::chrono::hours(1));
  // A game of another launcher process still runs on its natives; an older launcher's folder
  // (no record) is a leftover.
  platform::SpawnOptions game;
  game.program = "sleep";
  game.args = {"60"};
  auto running = platform::spawn_process(game);
  ASSERT_TRUE(running.ok()) << running.error();
  const auto natives = data_folder() / "runtime-natives";
  const auto in_use = natives / "20000000-0000-4000-8000-000000000001";
  const auto legacy = natives / "20000000-0000-4000-8000-000000000002";
  std::filesystem::create_directories(in_use);
  std::filesystem::create_directories(legacy);
  ASSERT_TRUE(minecraft::record_natives_owner(in_use, running->pid).ok());
  // Both from before this start: a folder made since may be a launch of this run.
  pellux::testing::age_file(in_use, std::chrono::hours(1));
  pellux::testing::age_file(legacy, std::chrono::hours(1));
  ASSERT_TRUE(app_setup(worker).ok());
  EXPECT_TRUE(gone_soon(left));
  EXPECT_TRUE(gone_soon(legacy));
  EXPECT_TRUE(std::filesystem::exists(in_use));
  ::kill(running->pid, SIGKILL);
  (void)platform::wait_process(running->pid);
  EXPECT_TRUE(std::filesystem::is_directory(data_folder() / "instances"));
  EXPECT_TRUE(std::filesystem::is_regular_file(data_folder() / "settings.json"));
  ASSERT_NE(presence_sender(), nullptr);

  // A later post is queued behind the idle one: receiving it proves the order and the count.
  presence_post(std::string("Survie"));
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard lock(presence_sink().mutex);
      if (presence_sink().received.size() >= before + 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(presence_sink().mutex);
  const auto& received = presence_sink().received;
  EXPECT_EQ(std::vector<PresenceMessage>(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()),
            (std::vector<PresenceMessage>{std::nullopt, std::string("Survie")}));
}

// An update folder an earlier run left more than a day ago goes at start-up; a recent one stays.
TEST_F(SetupHook, RemovesUpdateFoldersLeftADayAgo) {
  pellux::testing::ScratchDir tmp;
  pellux::testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  const std::filesystem::path stale = tmp / "PelluxLauncher-update-Ab12Cd";
  const std::filesystem::path recent = tmp / "PelluxLauncher-update-Ef34Gh";
  std::filesystem::create_directory(stale);
  std::filesystem::create_directory(recent);
  const auto two_days_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(stale, two_days_ago);
  ASSERT_TRUE(app_setup([](std::shared_ptr<PresenceChannel>) {}).ok());
  EXPECT_TRUE(gone_soon(stale));
  EXPECT_TRUE(std::filesystem::exists(recent));
}

TEST_F(SetupHook, FailsWithTheStorageTextAndStartsNoPresence) {
  // The data folder's parent is a file: nothing can be created below it.
  std::filesystem::path blocker = root_ / "blocker";
  ::pellux::testing::write_file(blocker, "x");
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  bool worker_started = false;
  std::shared_ptr<PresenceChannel> before = presence_sender();
  Status setup = app_setup([&](std::shared_ptr<PresenceChannel>) { worker_started = true; });
  ASSERT_FALSE(setup.ok());
  EXPECT_FALSE(setup.error().empty());
  EXPECT_EQ(presence_sender(), before);
  EXPECT_FALSE(worker_started);
}

TEST_F(SetupHook, ClosingTheChannelEndsTheWorkerAndLaterPostsAreIgnored) {
  // No Discord here: the worker is between two connection attempts when the channel closes.
  ::pellux::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", root_.string());
  auto channel = std::make_shared<PresenceChannel>();
  auto ended = std::async(std::launch::async, [channel] { app::discord_presence_worker(channel); });
  channel->post(std::string("Survie"));
  channel->close();
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  channel->post(std::nullopt);
  EXPECT_EQ(channel->receive_for(std::chrono::milliseconds(0)), std::nullopt);
  // A worker's pause ends at once on a closed channel.
  EXPECT_TRUE(channel->closed_within(std::chrono::hours(1)));
}

struct GuardCase {
  const char* label;
  std::uint64_t running;
  shell::WindowEventKind kind;
  bool refused;
};

TEST(CloseGuard, RefusesOnlyTheMainWindowsCloseWhileAGameRuns) {
  const GuardCase cases[] = {
      {"main", 1, shell::WindowEventKind::CloseRequested, true},
      {"main", 3, shell::WindowEventKind::CloseRequested, true},
      {"main", 0, shell::WindowEventKind::CloseRequested, false},
      {"main", 1, shell::WindowEventKind::Destroyed, false},
      {"Main", 1, shell::WindowEventKind::CloseRequested, false},
      {"main2", 1, shell::WindowEventKind::CloseRequested, false},
      {"session-logs-42", 1, shell::WindowEventKind::CloseRequested, false},
      {"microsoft-auth", 1, shell::WindowEventKind::CloseRequested, false},
  };
  for (const GuardCase& c : cases) {
    g_running_games.store(c.running);
    shell::WindowEvent event{c.label, c.kind};
    main_window_close_guard(event);
    EXPECT_EQ(event.prevent_close, c.refused) << c.label << " running=" << c.running;
  }
  g_running_games.store(0);
}

TEST(ChannelRule, OnlyTheMainAndSessionLogWindowsGetTheChannel) {
  const struct {
    const char* label;
    bool channel;
  } cases[] = {
      {"main", true},          {"session-logs-42", true}, {"session-logs-", true},
      {"microsoft-auth", false}, {"Main", false},           {"main2", false},
      {"session-logs", false}, {"x-session-logs-1", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_window_label(c.label), c.channel) << c.label;
  EXPECT_TRUE(shell_options(false, nullptr).channel_label("session-logs-7"));
}


// The exit of a process whose game is still running, as the launcher leaves after its main loop:
// the session's readers are the runtime's, so the exit waits for them until the grace ends and
// then reports them (leaving without static destructors); once the game's output has ended they
// are joined, their last line handled first. Runs in a fresh process: the runtime ends once.
[[noreturn]] void exit_with_a_session(bool game_ended) {
  install_runtime_seams();
  int ends[2];
  if (::pipe(ends) != 0) std::_Exit(10);
  auto lines = std::make_shared<std::atomic<int>>(0);
  minecraft::GameSession session;
  session.sink = [lines](std::string_view event, std::string) {
    if (event == minecraft::kSessionLogEvent) lines->fetch_add(1);
  };
  minecraft::start_game_output_reader(session, util::UniqueFd(ends[0]), minecraft::OutputStream::Stdout);
  if (::write(ends[1], "fin\n", 4) != 4) std::_Exit(11);
  if (game_ended) ::close(ends[1]);
  const bool joined = shutdown_runtime(std::chrono::milliseconds(game_ended ? 10000 : 300));
  if (joined != game_ended) std::_Exit(joined ? 12 : 13);
  if (game_ended && lines->load() != 1) std::_Exit(20 + lines->load());
  std::_Exit(0);
}

TEST(SessionThreads, TheExitKnowsARunningGamesReaders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool game_ended : {false, true}) {
    SCOPED_TRACE(game_ended ? "game ended" : "game running");
    EXPECT_EXIT(exit_with_a_session(game_ended), ::testing::ExitedWithCode(0), "");
  }
}

// The exit while a name lookup hangs: its caller stopped waiting at its deadline, but the lookup's
// thread is the runtime's, so the exit waits for it until the grace ends and then reports it; once
// the name service has answered it is joined. Runs in a fresh process: the runtime ends once.
[[noreturn]] void exit_with_a_lookup(bool answered) {
  install_runtime_seams();
  pellux::testing::HungNameService service;
  auto found = platform::make_system_resolver()->addresses("hung.test", 25565,
                                                            std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  if (found) std::_Exit(10);
  if (answered) service.release();
  const bool joined = shutdown_runtime(std::chrono::milliseconds(answered ? 10000 : 300));
  if (joined != answered) std::_Exit(joined ? 12 : 13);
  std::_Exit(0);
}

TEST(LookupThreads, TheExitKnowsAHungLookupAndLeavesAtItsGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered" : "hung");
    EXPECT_EXIT(exit_with_a_lookup(answered), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace pellux::app
