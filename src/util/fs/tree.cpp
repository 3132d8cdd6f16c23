/*
 * Creates and removes folder trees through descriptor-relative system calls, and sweeps old
 * temporaries out of a folder. remove_tree and sweep_stale_temporaries both end in remove_tree_at.
 * It tries a plain unlink first and descends only when the entry turns out to be a folder, reading
 * it through its own stream's descriptor. open_folders_beneath walks a relative path one name at a
 * time, creating and opening each folder against the descriptor of the one before. The stale age
 * is a process-wide atomic, read at each sweep and changed only through the seams functions.
 */
#include "util/fs/tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::util {
namespace {

// Seconds, starting at kStaleTemporaryAge (600), kept atomic so the seams can replace it without a
// lock around each sweep's load.
std::atomic<std::int64_t> stale_age_seconds{kStaleTemporaryAge.count()};

// stat follows links, so a link to a folder counts as a folder; any stat failure answers false.
bool is_dir(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes `name` under `parent_fd` and everything inside it; a link is unlinked, never entered.
Status remove_tree_at(int parent_fd, const char* name) {
  // Flag 0 removes a file or a link outright; a folder makes unlink fail with EISDIR on Linux, or
  // EPERM as POSIX allows, and only those two lead on to the descent.
  if (::unlinkat(parent_fd, name, 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return io_error(errno);
  // O_NOFOLLOW makes the open fail with ELOOP if a link took the name's place since the unlink, so
  // nothing is entered through a link.
  UniqueFd fd = open_fd_at(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) {
    if (errno == ENOENT) return {};
    return io_error(errno);
  }
  UniqueDir dir(::fdopendir(fd.get()));
  if (!dir) return io_error(errno);
  fd.release();  // the stream owns the descriptor now
  for (;;) {
    // readdir returns null both at the end and on an error; only a set errno tells them apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return io_error(errno);
      break;
    }
    std::string_view n(entry->d_name);
    if (n == "." || n == "..") continue;
    // Children are named relative to this folder's own descriptor, never through a rebuilt path.
    PELLUX_CHECK(remove_tree_at(::dirfd(dir.get()), entry->d_name));
  }
  // The stream is closed before the folder is removed, so each level holds its descriptor only
  // while it reads.
  dir.reset();
  // ENOENT here means the emptied folder was already removed elsewhere, which still counts as
  // done.
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return io_error(errno);
  return {};
}

}  // namespace

// Tries the folder first and climbs only when its parent is missing, the way the launcher always
// has; an existing folder counts as success.
Status create_folders(const std::filesystem::path& folder, mode_t mode) {
  // An empty path means there is nothing to create.
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), mode) == 0) return {};
  // errno is saved because is_dir's stat may overwrite it before the error is built.
  int err = errno;
  if (err != ENOENT) {
    if (is_dir(folder)) return {};
    return io_error(err);
  }
  std::filesystem::path parent = folder.parent_path();
  // Climbing stops at a path with no parent of its own, e.g. "a" (parent "") or "/" (its own
  // parent).
  if (parent.empty() || parent == folder) return fail(ErrorKind::Io, "failed to create whole tree");
  PELLUX_CHECK(create_folders(parent, mode));
  // Parents now exist; if another process made this folder in between, is_dir turns the failure
  // into success.
  if (::mkdir(folder.c_str(), mode) == 0) return {};
  err = errno;
  if (is_dir(folder)) return {};
  return io_error(err);
}

Result<UniqueFd> open_folders_beneath(int root_fd, const std::filesystem::path& relative, mode_t mode) {
  // "." is opened again so the handle returned is always a new descriptor; an empty `relative`
  // returns one for root_fd's own folder.
  UniqueFd at = open_fd_at(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!at) return io_error(errno);
  for (const auto& part : relative) {
    const std::string name = part.string();
    // A trailing slash yields an empty name; e.g. "a/./b/" visits only a and b.
    if (name.empty() || name == ".") continue;
    if (name == "..") return fail(ErrorKind::Invalid, io_error_text(EINVAL));
    // EEXIST passes; whether the entry is a folder is settled by the open that follows.
    if (::mkdirat(at.get(), name.c_str(), mode) != 0 && errno != EEXIST) return io_error(errno);
    UniqueFd next = open_fd_at(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!next) {
      const int err = errno;
      // ELOOP means a link stood at the name (O_NOFOLLOW), ENOTDIR something other than a folder.
      if (err == ELOOP || err == ENOTDIR) return fail(ErrorKind::Invalid, io_error_text(err));
      return io_error(err);
    }
    // Move-assigning closes the previous level's descriptor.
    at = std::move(next);
  }
  return at;
}

Status remove_tree(const std::filesystem::path& path) {
  // This makes filename() below name "b" rather than an empty string.
  const std::filesystem::path target = path.has_filename() ? path : path.parent_path();  // "a/b/" is "a/b"
  std::filesystem::path parent = target.parent_path();
  // A bare name such as "x" has an empty parent, so it is resolved in the working folder.
  if (parent.empty()) parent = ".";
  // Links in the parent part are followed; only the last name is never followed.
  UniqueFd parent_fd = open_fd(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!parent_fd) {
    if (errno == ENOENT) return {};
    return io_error(errno);
  }
  return remove_tree_at(parent_fd.get(), target.filename().c_str());
}

bool is_temporary_sibling(std::string_view name, std::string_view mark, std::size_t count, bool (*filler)(char)) {
  const std::size_t tail = mark.size() + count;
  // Example: mark ".tmp" and count 6 give a tail of 10, so at least 12 characters are needed, as
  // in ".a.tmpXXXXXX".
  if (name.size() <= 1 + tail || name.front() != '.') return false;
  if (name.substr(name.size() - tail, mark.size()) != mark) return false;
  for (char c : name.substr(name.size() - count)) {
    if (!filler(c)) return false;
  }
  return true;
}

void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& is_ours) {
  UniqueFd fd = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd) return;
  UniqueDir dir(::fdopendir(fd.get()));
  if (!dir) return;
  fd.release();  // the stream owns the descriptor now
  const auto age = std::chrono::seconds(stale_age_seconds.load());
  const auto now = std::chrono::system_clock::now();
  // Names are gathered first and removed after the listing ends, so removals never alter the
  // stream readdir walks.
  std::vector<std::string> stale;
  while (struct dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !is_ours(name)) continue;
    struct stat st;
    // A link's own time is judged, not its target's; an entry that vanished meanwhile is skipped.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    const std::chrono::system_clock::time_point modified(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
    // With 600 s, an entry modified 599 s ago stays and one modified 600 s ago goes; a future time
    // gives a negative age and stays.
    if (now - modified >= age) stale.emplace_back(name);
  }
  // Each result is dropped: an entry that fails stays, and the rest are still tried.
  for (const auto& name : stale) (void)remove_tree_at(::dirfd(dir.get()), name.c_str());
}

namespace seams {
void set_stale_temporary_age(std::chrono::seconds age) { stale_age_seconds = age.count(); }
void reset_stale_temporary_age() { stale_age_seconds = kStaleTemporaryAge.count(); }
}  // namespace seams

}  // namespace pellux::util
