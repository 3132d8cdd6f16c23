// The synchronous commands on an instance's game-folder content and the file dialogs: each calls
// the content body and answers with the record writer. The dialog and the file manager are the
// desktop's: the command asks for the path, then hands it to the content area.
#include "app/commands/content.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "instance_content/folders.hpp"
#include "instance_content/instance_icon.hpp"
#include "instance_content/mods.hpp"
#include "instance_content/options_file.hpp"
#include "instance_content/png_export.hpp"
#include "instance_content/resource_packs.hpp"
#include "instance_content/screenshots.hpp"
#include "platform/opener.hpp"
#include "records/results.hpp"
#include "util/unicode.hpp"

namespace pellux::app {

namespace {

const std::vector<platform::FileDialogFilter>& options_filters() {
  static const std::vector<platform::FileDialogFilter> filters{
      {"Options Minecraft (options.txt)", {"options.txt"}},
      {"Fichiers texte (*.txt)", {"*.txt"}},
  };
  return filters;
}

// Asks the player for a path, then hands its bytes to `use`. The chosen path, as text, is the
// answer (a name need not be UTF-8); nothing is done when the player cancelled.
Result<std::optional<std::string>> with_chosen_path(const platform::FileDialogRequest& request,
                                                    const std::function<Status(const std::string&)>& use) {
  auto chosen = platform::run_file_dialog(request);
  if (!chosen || !chosen->has_value()) return chosen;
  PELLUX_CHECK(use(**chosen));
  return std::optional<std::string>(util::utf8_lossy(**chosen));
}

std::string proposed_png_name(std::string_view filename) {
  std::string name(filename);
  if (!util::ascii_lower(name).ends_with(".png")) name += ".png";
  return name;
}

}  // namespace

platform::FileDialogRequest skin_export_dialog(std::string_view filename) {
  return {platform::FileDialogMode::Save, "Exporter le skin Minecraft", {{"Image PNG (*.png)", {"*.png"}}},
          proposed_png_name(filename)};
}

platform::FileDialogRequest options_export_dialog() {
  return {platform::FileDialogMode::Save, "Exporter les contrôles Minecraft", options_filters(), "options.txt"};
}

platform::FileDialogRequest options_import_dialog() {
  return {platform::FileDialogMode::Open, "Importer des contrôles Minecraft", options_filters(), ""};
}

Result<Text> cmd_get_data_path() { return instance_content::get_data_path(); }

Result<ScreenshotList> cmd_list_instance_screenshots(std::string id) {
  return instance_content::write_instance_screenshots(id);
}

Result<bool> cmd_delete_instance_screenshot(std::string id, std::string name) {
  return instance_content::delete_instance_screenshot(id, name);
}

Result<records::MinecraftInstance> cmd_set_instance_icon(std::string id, std::optional<std::string> icon) {
  return instance_content::set_instance_icon(id, icon);
}

Result<ModList> cmd_list_instance_mods(std::string id) { return instance_content::list_instance_mods(id); }

Result<ResourcePackList> cmd_list_instance_resourcepacks(std::string id) {
  return instance_content::list_instance_resourcepacks(id);
}

Result<ResourcePackList> cmd_set_instance_resourcepacks(std::string id, std::vector<std::string> enabled) {
  return instance_content::set_instance_resourcepacks(id, enabled);
}

Result<OptText> cmd_export_instance_options(std::string id) {
  // Without an options.txt there is nothing to export: no dialog opens.
  PELLUX_CHECK(instance_content::check_options_export(id));
  return with_chosen_path(options_export_dialog(), [&](const std::string& target) {
    return instance_content::export_instance_options(id, target);
  });
}

Result<OptText> cmd_import_instance_options(std::string id) {
  // While the profile syncs the import would be refused: no dialog opens.
  PELLUX_CHECK(instance_content::check_options_import(id));
  return with_chosen_path(options_import_dialog(), [&](const std::string& source) {
    return instance_content::import_instance_options(id, source);
  });
}

Result<std::uint32_t> cmd_copy_instance_options(std::string source_id, std::string target_id) {
  return instance_content::copy_instance_options(source_id, target_id);
}

Result<OptText> cmd_export_skin_png(std::string filename, std::string data_base64) {
  // Bad Base64 is reported after the dialog, and then nothing is written.
  return with_chosen_path(skin_export_dialog(filename), [&](const std::string& target) {
    return instance_content::export_skin_png(target, data_base64);
  });
}

// The desktop opens the folder: no application handle is read from the arguments.
Result<bool> cmd_open_instance_folder(std::string id) {
  PELLUX_TRY(auto game, instance_content::existing_game_dir(id));
  PELLUX_CHECK(platform::open_path(game));
  return true;
}

}  // namespace pellux::app
