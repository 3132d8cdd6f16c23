/*
 * Unpacks natives jars with libzip and keeps the owner record of a natives folder. extract_natives
 * opens the jar as a regular file and hands the descriptor to zip_fdopen. For each entry it
 * rewrites backslashes in the name, skips folders and META-INF, passes the name through the
 * relative-path guard and streams the entry with write_entry. record_natives_owner writes "{pid}
 * {start time}\n" atomically. natives_owner_lives parses exactly that form and compares the start
 * time with the live process's, so a reused pid does not pass for the recorded owner.
 */
#include "minecraft/natives.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include "minecraft/game_text.hpp"
#include "platform/process.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fd_io.hpp"
#include "util/fs/paths.hpp"
#include "util/fs/read.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::minecraft {

namespace {

std::string zip_text(zip_t* za) { return zip_strerror(za); }

// A libzip open error exists only as a code; the error struct turns it into text and must be
// finalized afterwards.
std::string zip_open_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Streams one entry into `target`, created or truncated.
Status write_entry(zip_t* za, zip_uint64_t index, const std::filesystem::path& target) {
  util::UniqueZipEntry zf(zip_fopen_index(za, index, 0));
  if (!zf) return fail(ErrorKind::Invalid, zip_text(za));
  // A link there is replaced, never written through.
  auto opened = util::open_file_emptied(target, 0, 0644);
  if (!opened) return fail(ErrorKind::Io, opened.error());
  util::UniqueFd out = std::move(opened).value();
  std::array<char, 65536> buffer;
  for (;;) {
    // zip_fread gives the byte count read, 0 at the end of the entry and a negative value on
    // error.
    zip_int64_t got = zip_fread(zf.get(), buffer.data(), buffer.size());
    if (got < 0) return fail(ErrorKind::Invalid, zip_file_strerror(zf.get()));
    if (got == 0) break;
    if (int err = util::write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))); err != 0) {
      return fail(ErrorKind::Io, util::io_error_text(err));
    }
  }
  // Closing a fully read entry checks its CRC.
  if (zip_fclose(zf.release()) != 0) return fail(ErrorKind::Invalid, zip_text(za));
  // Closing explicitly surfaces a write-back error that a destructor would drop.
  if (int err = out.close(); err != 0) return fail(ErrorKind::Io, util::io_error_text(err));
  return {};
}

}  // namespace

Status extract_natives(const std::filesystem::path& jar, const std::filesystem::path& natives_dir) {
  // A pipe in the jar's place is refused, not waited on.
  struct stat st {};
  int err = 0;
  util::UniqueFd fd = util::open_regular_file(jar, &st, &err);
  if (!fd) return fail(ErrorKind::NotFound, "Native absent " + jar.string() + ": " + util::io_error_text(err));
  int code = 0;
  util::UniqueZip za(zip_fdopen(fd.get(), ZIP_RDONLY, &code));
  if (!za) return fail(ErrorKind::Invalid, zip_open_text(code));
  // Released only after success: when zip_fdopen fails, `fd` still closes the descriptor.
  fd.release();  // the archive owns it now
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  // A negative entry count (an error from libzip) is treated as no entries.
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count < 0 ? 0 : count); ++i) {
    const char* raw = zip_get_name(za.get(), i, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return fail(ErrorKind::Invalid, zip_text(za.get()));
    // "lib\\x.so" becomes "lib/x.so", so the folder and META-INF checks and the path guard also
    // see backslash-separated names.
    const std::string name = replace_char(raw, '\\', "/");
    if (name.starts_with("META-INF/") || name.ends_with("/")) continue;
    PELLUX_TRY(auto relative, util::safe_relative_path(name));
    const std::filesystem::path target = natives_dir / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(ErrorKind::Io, util::io_error_text(ec));
    // The first failing entry stops extraction; files already written stay.
    PELLUX_CHECK(write_entry(za.get(), i, target));
  }
  return {};
}

Status record_natives_owner(const std::filesystem::path& natives_dir, pid_t pid) {
  const auto started = platform::process_start_time(pid);
  // A pid with no start time is treated as a process that no longer exists.
  if (!started) return fail(ErrorKind::NotFound, util::io_error_text(ESRCH));
  const std::string record = std::to_string(pid) + " " + std::to_string(*started) + "\n";
  return util::write_file_atomic(natives_dir / kNativesOwnerFileName, record, util::FileMode::Private);
}

std::optional<bool> natives_owner_lives(const std::filesystem::path& natives_dir) {
  constexpr std::size_t kRecordLimit = 64;
  const auto text = util::read_file_limited(natives_dir / kNativesOwnerFileName, kRecordLimit);
  if (!text) return std::nullopt;
  std::int64_t pid = 0;
  std::uint64_t started = 0;
  const char* end = text->data() + text->size();
  auto [after_pid, pid_error] = std::from_chars(text->data(), end, pid);
  // Only the exact form "1234 5678\n" is accepted: digits, one space, digits, one line feed;
  // anything else gives none.
  if (pid_error != std::errc() || after_pid == end || *after_pid != ' ') return std::nullopt;
  auto [after_start, start_error] = std::from_chars(after_pid + 1, end, started);
  if (start_error != std::errc() || std::string_view(after_start, end) != "\n") return std::nullopt;
  // Refuses pids that are not positive or that pid_t cannot hold before narrowing.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  // A finished process has no start time, and an empty optional compares unequal to `started`, so
  // the answer is false.
  return platform::process_start_time(static_cast<pid_t>(pid)) == started;
}

}  // namespace pellux::minecraft
