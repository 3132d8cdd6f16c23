/*
 * Writes the per-launch diagnostic log. The file under the game folder's logs directory is opened
 * emptied, then shared through a handle, and each line goes out as a single write under the log's
 * mutex. The header writer emits the start time, the instance details, the Java path, the working
 * folder, the masked command line and the launcher's own Java option variables. The pid line or
 * the spawn error line follows the header. Appending through a null handle does nothing, so
 * callers can keep going when no log could be opened.
 */
#include "minecraft/launch_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "minecraft/launch_args.hpp"
#include "util/fd_io.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/io_error.hpp"
#include "util/text_helpers.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace pellux::minecraft {

// The line and its line feed are assembled before the lock is taken. The lock then covers only the
// one write, so lines from concurrent writers never interleave.
void LaunchLog::append_line(std::string_view line) {
  std::string record;
  record.reserve(line.size() + 1);
  record.append(line);
  record.push_back('\n');
  std::lock_guard lock(mutex_);
  (void)util::write_all(file_.get(), record);  // a full disk must not stop the game
}

std::filesystem::path launch_log_path(const std::filesystem::path& game_dir) {
  return game_dir / "logs" / kLaunchLogName;
}

Result<LaunchLogHandle> open_launch_log(const std::filesystem::path& game_dir) {
  std::filesystem::path path = launch_log_path(game_dir);
  std::error_code ignored;
  // A failure here is not reported on its own; if the folder is missing, the open below fails and
  // reports the error.
  std::filesystem::create_directories(path.parent_path(), ignored);
  // The player or a mod may have put a pipe or a link there: never waited on nor written through.
  auto file = util::open_file_emptied(path, O_APPEND, 0666);
  if (!file) return fail(ErrorKind::Io, "Diagnostic " + path.string() + ": " + file.error());
  return std::make_shared<LaunchLog>(std::move(file).value(), std::move(path));
}

void append_launch_log_line(const LaunchLogHandle& log, std::string_view line) {
  if (log) log->append_line(line);
}

std::optional<std::string> host_env_value(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable and a value that is not valid UTF-8 both come back as none, so the header
  // prints them the same way.
  if (value == nullptr || !util::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

void write_launch_log_header(const LaunchLogHandle& log, const LaunchLogHeader& header) {
  // Seconds come from milliseconds by integer division, so 5999 ms gives 5.
  append_launch_log_line(log, "Pellux Launcher launch diagnostic | epoch=" + std::to_string(util::now_unix_ms() / 1000));
  append_launch_log_line(log, "instance=" + header.instance_id +
                                  " | loader=" + std::string(records::loader_type_json_text(header.loader)) +
                                  " | minecraft=" + header.minecraft_version +
                                  " | java=" + std::to_string(header.java_major));
  append_launch_log_line(log, "java_path=" + header.java_path);
  append_launch_log_line(log, "cwd=" + header.working_dir.string());
  append_launch_log_line(log, "args=" + format_launch_args_for_log(header.args));
  // Each of the three variables gets one line, and the five lines above bring the header to eight.
  for (std::string_view name : kJavaOptionVariables) {
    append_launch_log_line(log, "host_env " + std::string(name) + "=" + util::option_debug(host_env_value(name)));
  }
}

void write_launch_log_pid(const LaunchLogHandle& log, std::uint32_t pid) {
  append_launch_log_line(log, "pid=" + std::to_string(pid));
}

void write_launch_log_spawn_error(const LaunchLogHandle& log, std::string_view error) {
  append_launch_log_line(log, "SPAWN_ERROR=" + std::string(error));
}

}  // namespace pellux::minecraft
