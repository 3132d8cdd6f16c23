#pragma once
// GTK's native open and save dialogs, the chooser the launcher installs for the core
// (platform/file_dialog.hpp).
#include "platform/file_dialog.hpp"

namespace pellux::shell {

// GTK's native file chooser, modal over the application's active window. Main thread only.
platform::FileDialogAnswer gtk_file_dialog(const platform::FileDialogRequest& request);

}  // namespace pellux::shell
