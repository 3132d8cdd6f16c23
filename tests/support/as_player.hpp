#pragma once
// Tests run as root, whom permission bits and owners never refuse. These let one thread meet
// the file system as a player would (the unprivileged user nobody), through its file-system
// identity alone (setfsuid: this thread only, root's identity back afterwards): a file with no
// write bit, or another user's file, is then refused to it, while the folder's bits still decide
// what it may add, rename or remove there.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace pellux::testing {

inline constexpr uid_t kPlayerId = 65534;  // nobody

// Whether this process can take a player's identity at all.
inline bool can_act_as_player() { return ::geteuid() == 0; }

class AsPlayer {
 public:
  AsPlayer() {
    if (!can_act_as_player()) return;
    gid_ = static_cast<gid_t>(::setfsgid(kPlayerId));
    uid_ = static_cast<uid_t>(::setfsuid(kPlayerId));
    // setfsuid answers the previous identity whatever happens: ask again with an invalid one.
    EXPECT_EQ(static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))), kPlayerId);
  }
  ~AsPlayer() {
    if (!can_act_as_player()) return;
    ::setfsuid(uid_);
    ::setfsgid(gid_);
  }
  AsPlayer(const AsPlayer&) = delete;
  AsPlayer& operator=(const AsPlayer&) = delete;

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Makes `folder` the player's own and lets the player pass through every folder from `root`
// down to it (a test's scratch folders are its owner's alone).
inline void give_folder_to_player(const std::filesystem::path& root, const std::filesystem::path& folder) {
  if (!can_act_as_player()) return;
  for (std::filesystem::path at = folder; ; at = at.parent_path()) {
    std::error_code ec;
    std::filesystem::permissions(at, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
    ASSERT_FALSE(ec) << at << ": " << ec.message();
    if (at == root || at == at.parent_path()) break;
  }
  ASSERT_EQ(::chown(folder.c_str(), kPlayerId, kPlayerId), 0) << folder;
}

}  // namespace pellux::testing
