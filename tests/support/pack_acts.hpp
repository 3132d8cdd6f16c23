#pragma once
// The pack's own work on a game folder as a sync does it while a backup of the player's files
// stands: each act through the backup's log (noted, what someone else wrote there kept aside): a
// file renamed over its target, or the target removed. Without gtest, so the kill
// suite's writer program can use it too.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "server_profiles/personal_files.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/tree.hpp"
#include "util/io_error.hpp"

namespace pellux::testing {

inline Status pack_writes(server_profiles::PackActsLog& log, const std::filesystem::path& relative,
                          std::string_view bytes) {
  const std::filesystem::path target = log.game_dir / relative;
  const std::filesystem::path temp = target.parent_path() / util::atomic_temporary_name(target.filename().string());
  PELLUX_CHECK(util::write_file_atomic(temp, bytes, util::FileMode::Game));
  struct stat st {};
  if (::lstat(temp.c_str(), &st) != 0) return util::io_error(errno);
  PELLUX_TRY(bool renamed_in, server_profiles::note_pack_write(log, target, st));
  if (!renamed_in) return util::remove_tree(temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return util::io_error(errno);
  return {};
}

inline Status pack_removes(server_profiles::PackActsLog& log, const std::filesystem::path& relative) {
  return server_profiles::remove_for_pack(log, log.game_dir / relative);
}

}  // namespace pellux::testing
