#pragma once
// The launcher's data folder path for the page, and the game folder of an instance to show.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::instance_content {

Result<std::string> get_data_path();

// The game folder of an existing instance, when it is there and a folder: only such a folder may
// go to the desktop's file manager, so no other handler gets a chance to run.
Result<std::filesystem::path> existing_game_dir(std::string_view id);

}  // namespace pellux::instance_content
