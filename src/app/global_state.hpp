#pragma once
// The little state that commands share across the process: the current Modrinth download control.
// The running-games counter, the session table and the presence channel belong to the game
// session (minecraft/session.hpp, minecraft/presence.hpp).
#include <atomic>
#include <memory>

#include "modrinth/download_control.hpp"

namespace pellux::app {

// ---- Modrinth download control ----

// The slot lives with the installs (modrinth/download_control.hpp); the pause and cancel
// commands reach it from here.
using modrinth::DownloadControl;
using modrinth::current_download_control;
using modrinth::new_download_control;

}  // namespace pellux::app
