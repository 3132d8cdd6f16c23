// The synchronous commands on an instance's game-folder content and the file dialogs. Each reads
// its arguments in order, calls the storage body and answers with the record writer.
#include "app/content_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/read_args.hpp"
#include "records/results.hpp"
#include "storage/folders.hpp"
#include "storage/instance_icon.hpp"
#include "storage/mods.hpp"
#include "storage/options_file.hpp"
#include "storage/png_export.hpp"
#include "storage/resource_packs.hpp"
#include "storage/screenshots.hpp"

namespace pellux::app {

Answer cmd_get_data_path(const CommandCall&) { return answer_record(storage::get_data_path()); }

Answer cmd_list_instance_screenshots(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::list_instance_screenshots(id));
}

Answer cmd_delete_instance_screenshot(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::string, name, "name");
  return answer_record(storage::delete_instance_screenshot(id, name));
}

Answer cmd_set_instance_icon(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::optional<std::string>, icon, "icon");
  return answer_record(storage::set_instance_icon(id, icon));
}

Answer cmd_list_instance_mods(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::list_instance_mods(id));
}

Answer cmd_list_instance_resourcepacks(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::list_instance_resourcepacks(id));
}

Answer cmd_set_instance_resourcepacks(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  PELLUX_ARG(std::vector<std::string>, enabled, "enabled");
  return answer_record(storage::set_instance_resourcepacks(id, enabled));
}

Answer cmd_export_instance_options(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::export_instance_options(id));
}

Answer cmd_import_instance_options(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::import_instance_options(id));
}

Answer cmd_copy_instance_options(const CommandCall& call) {
  PELLUX_ARG(std::string, source_id, "sourceId");
  PELLUX_ARG(std::string, target_id, "targetId");
  return answer_record(storage::copy_instance_options(source_id, target_id));
}

Answer cmd_export_skin_png(const CommandCall& call) {
  PELLUX_ARG(std::string, filename, "filename");
  PELLUX_ARG(std::string, data_base64, "dataBase64");
  return answer_record(storage::export_skin_png(filename, data_base64));
}

// The application handle comes with the call, not from the arguments: only `id` is read.
Answer cmd_open_instance_folder(const CommandCall& call) {
  PELLUX_ARG(std::string, id, "id");
  return answer_record(storage::open_instance_folder(id));
}

}  // namespace pellux::app
