// The synchronous commands on an instance's game-folder content and the file dialogs: each calls
// the storage body and answers with the record writer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "records/results.hpp"
#include "storage/folders.hpp"
#include "storage/instance_icon.hpp"
#include "storage/mods.hpp"
#include "storage/options_file.hpp"
#include "storage/png_export.hpp"
#include "storage/resource_packs.hpp"
#include "storage/screenshots.hpp"

namespace pellux::app {

// The storage result, value or error, becomes the answer through answer_record; the commands below
// follow the same pattern and pass the instance id through unchanged.
Answer cmd_get_data_path() { return answer_record(storage::get_data_path()); }

Answer cmd_list_instance_screenshots(std::string id) { return answer_record(storage::list_instance_screenshots(id)); }

Answer cmd_delete_instance_screenshot(std::string id, std::string name) {
  return answer_record(storage::delete_instance_screenshot(id, name));
}

// icon is handed to storage still optional, and no default is chosen here.
Answer cmd_set_instance_icon(std::string id, std::optional<std::string> icon) {
  return answer_record(storage::set_instance_icon(id, icon));
}

Answer cmd_list_instance_mods(std::string id) { return answer_record(storage::list_instance_mods(id)); }

Answer cmd_list_instance_resourcepacks(std::string id) {
  return answer_record(storage::list_instance_resourcepacks(id));
}

// enabled is passed as the page sent it, with its order and any duplicates kept.
Answer cmd_set_instance_resourcepacks(std::string id, std::vector<std::string> enabled) {
  return answer_record(storage::set_instance_resourcepacks(id, enabled));
}

// The file path is not an argument: the options dialogs declared in the header supply it through
// the shell.
Answer cmd_export_instance_options(std::string id) { return answer_record(storage::export_instance_options(id)); }

Answer cmd_import_instance_options(std::string id) { return answer_record(storage::import_instance_options(id)); }

// The source and target ids are passed in this order, and nothing here checks that they differ.
Answer cmd_copy_instance_options(std::string source_id, std::string target_id) {
  return answer_record(storage::copy_instance_options(source_id, target_id));
}

// The name goes to storage as given; the header's skin_export_dialog proposes it with ".png" added
// when missing, so "steve" becomes "steve.png" while "Steve.PNG" stays.
Answer cmd_export_skin_png(std::string filename, std::string data_base64) {
  return answer_record(storage::export_skin_png(filename, data_base64));
}

// The desktop opens the folder: no application handle is read from the arguments.
Answer cmd_open_instance_folder(std::string id) { return answer_record(storage::open_instance_folder(id)); }

}  // namespace pellux::app
