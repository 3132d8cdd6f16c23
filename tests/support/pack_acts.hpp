#pragma once
// The pack's own work on a game folder as a sync does it while a backup of the player's files
// stands: each act noted in the backup first, then a file renamed over its target, or the target
// removed. Without gtest, so the kill suite's writer program can use it too.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "server_profiles/personal_files.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/io_error.hpp"

namespace pellux::testing {

inline Status pack_writes(const std::filesystem::path& backup, const std::filesystem::path& game,
                          const std::filesystem::path& relative, std::string_view bytes) {
  const std::filesystem::path target = game / relative;
  const std::filesystem::path temp = target.parent_path() / util::atomic_temporary_name(target.filename().string());
  PELLUX_CHECK(util::write_file_atomic(temp, bytes, util::FileMode::Game));
  struct stat st {};
  if (::lstat(temp.c_str(), &st) != 0) return util::io_error(errno);
  PELLUX_CHECK(server_profiles::note_pack_write(backup, game, target, st));
  if (::rename(temp.c_str(), target.c_str()) != 0) return util::io_error(errno);
  return {};
}

inline Status pack_removes(const std::filesystem::path& backup, const std::filesystem::path& game,
                           const std::filesystem::path& relative) {
  PELLUX_CHECK(server_profiles::note_pack_removal(backup, game, game / relative));
  std::error_code ec;
  std::filesystem::remove_all(game / relative, ec);
  if (ec) return util::io_error(ec);
  return {};
}

}  // namespace pellux::testing
