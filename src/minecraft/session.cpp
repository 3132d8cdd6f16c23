#include "minecraft/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "minecraft/presence.hpp"
#include "platform/process.hpp"
#include "platform/windows.hpp"
#include "records/results.hpp"
#include "storage/instance_store.hpp"
#include "util/fd_io.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::minecraft {

std::atomic<std::uint64_t> g_running_games{0};

namespace {

constexpr std::size_t kReadBufferBytes = 8192;
constexpr std::uint64_t kTailBytes = 1024 * 1024;

std::chrono::steady_clock::time_point now_of(const GameSession& session) {
  return session.clock ? session.clock() : std::chrono::steady_clock::now();
}

// Exit codes in the launch log and the console: Some(n), or None after a signal.
std::string code_text(const platform::ExitStatus& status) {
  return status.code ? "Some(" + std::to_string(*status.code) + ")" : "None";
}

void handle_output_line(const GameSession& session, std::string_view line, OutputStream which) {
  if (!util::is_valid_utf8(line)) return;  // dropped whole; reading goes on
  append_launch_log_line(session.log, (which == OutputStream::Stdout ? "[STDOUT] " : "[STDERR] ") + std::string(line));
  std::string with_end = std::string(line) + "\n";
  emit_session_log_line(session.sink, session.pid, session.account_name, with_end);
  emit_minecraft_log(session.sink, with_end);
}

void close_log_window(const GameSession& session) {
  if (!session.window_label) return;
  platform::run_on_main([label = *session.window_label] { (void)platform::destroy_window(label); });
}

void show_main_when_no_game_left() {
  if (g_running_games.load() != 0) return;
  platform::run_on_main([] { (void)platform::show_and_focus_window("main"); });
}

void post_idle_when_no_game_left() {
  if (g_running_games.load() == 0) presence_post(std::nullopt);
}

std::mutex g_starter_mutex;
SessionThreadStarter g_starter;

// The session threads of a process without a starter (tools): owned here and joined by an exit
// handler made with the first of them, so that none runs on into the static destructors. The tool
// ends once its games' sessions have.
struct OwnedSessionThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;

  void start(std::function<void()> body) {
    std::lock_guard lock(mutex);
    if (threads.empty()) {
      static std::once_flag registered;
      std::call_once(registered, [] { std::atexit([] { owned_session_threads().join_all(); }); });
    }
    threads.emplace_back(std::move(body));
  }

  void join_all() {
    std::vector<std::thread> left;
    {
      std::lock_guard lock(mutex);
      left.swap(threads);
    }
    for (std::thread& t : left) t.join();
  }

  // Never destroyed: the exit's handler reaches it after the static destructors began.
  static OwnedSessionThreads& owned_session_threads() {
    static auto* owned = new OwnedSessionThreads();
    return *owned;
  }
};

void start_session_thread(std::string name, std::function<void()> body) {
  SessionThreadStarter starter;
  {
    std::lock_guard lock(g_starter_mutex);
    starter = g_starter;
  }
  try {
    if (starter) {
      starter(std::move(name), std::move(body));
    } else {
      OwnedSessionThreads::owned_session_threads().start(std::move(body));
    }
  } catch (const std::system_error&) {
    // No thread left in the process: the session goes without this part rather than fail a started game.
  }
}

}  // namespace

SessionTable& sessions() {
  static SessionTable table;
  return table;
}

void record_session(std::uint32_t pid, const std::filesystem::path& log_path) {
  std::lock_guard lock(sessions().mutex);
  sessions().logs[pid] = log_path;
}

void emit_session_log_line(const EventSink& sink, std::uint32_t pid, std::string_view account,
                           std::string_view line) {
  jobs::send(sink, kSessionLogEvent, {std::string(account), std::string(line), pid});
}

void game_output_reader(const GameSession& session, util::UniqueFd stream, OutputStream which) {
  std::string pending;
  char buffer[kReadBufferBytes];
  for (;;) {
    std::int64_t n = util::read_some(stream.get(), buffer, sizeof buffer);
    if (n <= 0) break;  // end of the stream (the game ended), or a pipe that cannot be read
    // Only the new bytes can hold a line feed: rescanning the pending part makes a long line quadratic.
    std::size_t scan_from = pending.size();
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', scan_from)) != std::string::npos; start = scan_from = end + 1) {
      std::string_view line(pending.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      handle_output_line(session, line, which);
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) handle_output_line(session, pending, which);
}

void game_exit_watcher(const GameSession& session) {
  Result<platform::ExitStatus> waited = platform::wait_process(static_cast<pid_t>(session.pid));
  g_running_games.fetch_sub(1);
  if (!waited) {
    emit_session_log_line(session.sink, session.pid, session.account_name,
                          "Erreur de session : " + waited.error() + "\n");
    append_launch_log_line(session.log, "WAIT_ERROR=" + waited.error());
    post_idle_when_no_game_left();
    close_log_window(session);
    show_main_when_no_game_left();
    return;  // the game may still run: its natives stay
  }
  const platform::ExitStatus& status = *waited;
  std::string code = code_text(status);
  emit_session_log_line(session.sink, session.pid, session.account_name, "\nMinecraft fermé — code " + code + "\n");
  auto elapsed_ms = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(now_of(session) - session.started).count());
  append_launch_log_line(session.log, "EXIT code=" + code + " success=" + (status.success() ? "true" : "false") +
                                          " elapsed_ms=" + std::to_string(elapsed_ms));
  if (session.natives_dir) (void)util::remove_tree(*session.natives_dir);

  auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(now_of(session) - session.started).count()));
  if (seconds > 0) {
    // Lost silently when the instance is gone or cannot be saved.
    (void)storage::update_instance(session.instance_id, [seconds](records::MinecraftInstance& instance) -> Status {
      std::uint64_t left = std::numeric_limits<std::uint64_t>::max() - instance.playTimeSeconds;
      instance.playTimeSeconds += std::min(seconds, left);
      return {};
    });
  }
  post_idle_when_no_game_left();
  close_log_window(session);
  emit_minecraft_log(session.sink,
                     "\nMinecraft fermé (code " + code + ") · session " + std::to_string(seconds / 60) + " min.\n");
  show_main_when_no_game_left();
}

void start_game_output_reader(GameSession session, util::UniqueFd stream, OutputStream which) {
  // std::function needs a copyable body: the stream rides in a shared holder.
  auto held = std::make_shared<util::UniqueFd>(std::move(stream));
  start_session_thread("pellux-game-out", [session = std::move(session), held, which] {
    game_output_reader(session, std::move(*held), which);
  });
}

void start_game_exit_watcher(GameSession session) {
  start_session_thread("pellux-game-exit", [session = std::move(session)] { game_exit_watcher(session); });
}

void set_session_thread_starter(SessionThreadStarter starter) {
  std::lock_guard lock(g_starter_mutex);
  g_starter = std::move(starter);
}

Result<std::string> read_session_log_tail(std::uint32_t pid) {
  std::filesystem::path path;
  {
    std::lock_guard lock(sessions().mutex);
    auto it = sessions().logs.find(pid);
    if (it == sessions().logs.end()) return fail(ErrorKind::NotFound, "Session inconnue");
    path = it->second;
  }
  // Something else put in the log's place (a pipe) must not hold the caller.
  struct stat info {};
  int err = 0;
  util::UniqueFd file = util::open_regular_file(path, &info, &err);
  if (!file) return util::io_error(err);
  // Only the tail is read: consoles ask again every 900 ms.
  auto size = static_cast<std::uint64_t>(info.st_size);
  off_t from = static_cast<off_t>(size > kTailBytes ? size - kTailBytes : 0);
  std::string bytes;
  char buffer[65536];
  if (::lseek(file.get(), from, SEEK_SET) < 0) return util::io_error(errno);
  for (;;) {
    std::int64_t n = util::read_some(file.get(), buffer, sizeof buffer);
    if (n < 0) return util::io_error(errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // The file may have grown while it was read: still only its last 1 MiB.
  if (bytes.size() > kTailBytes) bytes.erase(0, bytes.size() - kTailBytes);
  return util::utf8_lossy(bytes);
}

}  // namespace pellux::minecraft
