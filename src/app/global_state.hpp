#pragma once
// The little state that commands share across the process: the current Modrinth download control.
// The running-games counter, the session table and the presence channel belong to the game
// session (minecraft/session.hpp, minecraft/presence.hpp).
#include <atomic>
#include <memory>

namespace pellux::app {

// ---- Modrinth download control ----

struct DownloadControl {
  std::atomic<bool> paused{false};
  std::atomic<bool> cancelled{false};
};

// A fresh control, made current for the download that starts now.
std::shared_ptr<DownloadControl> new_download_control();
// The control of the latest download started (kept after it ends), or null before the first one.
std::shared_ptr<DownloadControl> current_download_control();

}  // namespace pellux::app
