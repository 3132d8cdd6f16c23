#pragma once
// The file dialogs of the instance content commands; the shell shows them, storage gets the path.
#include <string_view>

#include "shell/file_dialog.hpp"

namespace pellux::app {

// The dialogs these commands show. A skin's proposed name is `filename` as given when it ends
// with ".png" (any ASCII case), else with ".png" added.
shell::FileDialogRequest skin_export_dialog(std::string_view filename);
shell::FileDialogRequest options_export_dialog();
shell::FileDialogRequest options_import_dialog();

}  // namespace pellux::app
