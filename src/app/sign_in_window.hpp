#pragma once
// The sign-in window on the window shell: opened and closed on the main thread.
#include "auth/microsoft_sign_in.hpp"

namespace pellux::app {

// open: waits (on a worker) until the main thread has opened the window or refused it.
// close: queued for the main thread, so it runs before any later open.
auth::SignInWindows shell_sign_in_windows();

}  // namespace pellux::app
