/*
 * Makes a temporary folder for each install with mkdtemp and, at start-up, removes old folders of
 * the same name pattern. Both use the same base (TMPDIR when set and not empty, else /tmp) and the
 * same prefix plus six mkdtemp characters, so the sweep only matches folders this code could have
 * made.
 */
#include "updater/update_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/fs/tree.hpp"
#include "util/io_error.hpp"

namespace pellux::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "PelluxLauncher-update-";
constexpr std::size_t kRandomChars = 6;  // mkdtemp's XXXXXX
constexpr auto kStaleAfter = std::chrono::hours(24);

fs::path temp_base() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
}

// Exactly six letters or digits must follow the prefix, as mkdtemp fills them:
// "PelluxLauncher-update-a1B2c3" matches, while "PelluxLauncher-update-a1B2c" does not.
bool is_folder_name(std::string_view name) {
  if (!name.starts_with(kFolderPrefix) || name.size() != kFolderPrefix.size() + kRandomChars) return false;
  name.remove_prefix(kFolderPrefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::chrono::system_clock::time_point changed_at(const struct stat& st) {
  // Whole seconds only; the nanoseconds are dropped.
  return std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
}

// The newest change of the folder and of what it holds: a download still being written is fresh.
std::chrono::system_clock::time_point last_change(const fs::path& folder, const struct stat& folder_stat) {
  auto newest = changed_at(folder_stat);
  std::error_code ec;
  // The error_code form gives no entries for an unreadable folder instead of throwing; only direct
  // entries count, not nested ones.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0) newest = std::max(newest, changed_at(st));
  }
  return newest;
}

}  // namespace

Result<fs::path> make_update_folder() {
  std::string pattern = (temp_base() / (std::string(kFolderPrefix) + std::string(kRandomChars, 'X'))).string();
  // mkdtemp replaces the Xs inside the string's own buffer, so the path returned is the folder it
  // made.
  if (::mkdtemp(pattern.data()) == nullptr) return util::io_error(errno);
  return fs::path(pattern);
}

void remove_stale_update_folders(std::chrono::system_clock::time_point now) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp_base(), ec)) {
    if (!is_folder_name(entry.path().filename().native())) continue;
    struct stat st {};
    // lstat does not follow a symbolic link, and the owner check leaves other users' folders
    // alone.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A folder last changed exactly 24 hours ago is kept; only older ones are removed, and a
    // failed removal is ignored.
    if (now - last_change(entry.path(), st) <= kStaleAfter) continue;
    (void)util::remove_tree(entry.path());
  }
}

}  // namespace pellux::updater
