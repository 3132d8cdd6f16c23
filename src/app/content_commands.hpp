#pragma once
// The synchronous commands on an instance's game-folder content and the file dialogs.
#include <string_view>

#include "app/command.hpp"
#include "shell/file_dialog.hpp"

namespace pellux::app {

Answer cmd_get_data_path(const CommandCall& call);
Answer cmd_list_instance_screenshots(const CommandCall& call);
Answer cmd_delete_instance_screenshot(const CommandCall& call);
Answer cmd_set_instance_icon(const CommandCall& call);
Answer cmd_list_instance_mods(const CommandCall& call);
Answer cmd_list_instance_resourcepacks(const CommandCall& call);
Answer cmd_set_instance_resourcepacks(const CommandCall& call);
Answer cmd_export_instance_options(const CommandCall& call);
Answer cmd_import_instance_options(const CommandCall& call);
Answer cmd_copy_instance_options(const CommandCall& call);
Answer cmd_export_skin_png(const CommandCall& call);
Answer cmd_open_instance_folder(const CommandCall& call);

// The dialogs these commands show. A skin's proposed name is `filename` as given when it ends
// with ".png" (any ASCII case), else with ".png" added.
shell::FileDialogRequest skin_export_dialog(std::string_view filename);
shell::FileDialogRequest options_export_dialog();
shell::FileDialogRequest options_import_dialog();

}  // namespace pellux::app
