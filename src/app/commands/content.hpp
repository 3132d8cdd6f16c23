#pragma once
// The file dialogs of the instance content commands; the launcher shows them, storage gets the path.
#include <string_view>

#include "platform/file_dialog.hpp"

namespace pellux::app {

// The dialogs these commands show. A skin's proposed name is `filename` as given when it ends
// with ".png" (any ASCII case), else with ".png" added.
platform::FileDialogRequest skin_export_dialog(std::string_view filename);
platform::FileDialogRequest options_export_dialog();
platform::FileDialogRequest options_import_dialog();

}  // namespace pellux::app
