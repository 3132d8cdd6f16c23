#pragma once
// A running game's session: the two output readers, the exit watcher, the running-games counter
// and the map of every game's launch log by process id (kept for the log windows after the game
// ends). The launch starts the session in this order: pid line, map entry, counter, window,
// first line, presence, readers, start instant, exit watcher.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "minecraft/events.hpp"
#include "minecraft/launch_log.hpp"
#include "records/events.hpp"
#include "util/handles.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

inline constexpr auto kSessionLogEvent = records::kSessionLogEvent;
// The session account name of an offline launch.
inline constexpr std::string_view kOfflineSessionAccount = "Hors-ligne";

// Games started by the launcher and still running. The close guard only reads it.
extern std::atomic<std::uint64_t> g_running_games;

// Game process id -> its launch log. Entries are never removed; a later game with the same id
// replaces the entry.
struct SessionTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::filesystem::path> logs;
};
SessionTable& sessions();
void record_session(std::uint32_t pid, const std::filesystem::path& log_path);

// Sends {"account","line","pid"} on `minecraft:session-log`.
void emit_session_log_line(const EventSink& sink, std::uint32_t pid, std::string_view account, std::string_view line);

// What the launch hands to the session's threads.
struct GameSession {
  EventSink sink;
  std::uint32_t pid = 0;
  std::string account_name;
  std::string instance_id;
  std::optional<std::string> window_label;  // "session-logs-{pid}" when a log window was opened
  std::chrono::steady_clock::time_point started{};
  LaunchLogHandle log;
  // This launch's natives folder, removed once the game has ended.
  std::optional<std::filesystem::path> natives_dir;
  // The monotonic clock; steady_clock when empty (tests move time on).
  std::function<std::chrono::steady_clock::time_point()> clock;
};

enum class OutputStream { Stdout, Stderr };

// Reader body: each valid UTF-8 line goes to the log as "[STDOUT] …"/"[STDERR] …", as a session
// line and on `minecraft:log`; invalid lines are dropped. Ends at the end of the stream.
void game_output_reader(const GameSession& session, util::UniqueFd stream, OutputStream which);
// Watcher body: waits for the game, then the counter, the EXIT line, the play time, the presence,
// the log window, the console line and the main window.
void game_exit_watcher(const GameSession& session);

// The same bodies on threads of their own, started through the installed starter.
void start_game_output_reader(GameSession session, util::UniqueFd stream, OutputStream which);
void start_game_exit_watcher(GameSession session);

// Starts one session thread; throws std::system_error when no thread can be made. The launcher
// installs the runtime's, so that its exit knows every session thread; empty restores the
// default of tools and tests: threads joined when the process exits.
using SessionThreadStarter = std::function<void(std::string name, std::function<void()> body)>;
void set_session_thread_starter(SessionThreadStarter starter);

// The last 1 MiB of a session's log, invalid UTF-8 (such as a character cut at the start)
// replaced by U+FFFD. Failures: "Session inconnue", or the system's read error.
Result<std::string> read_session_log_tail(std::uint32_t pid);

}  // namespace pellux::minecraft
