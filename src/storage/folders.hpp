#pragma once
// The launcher's data folder path for the page, and an instance's game folder in the file manager.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::storage {

Result<std::string> get_data_path();

// Opens the game folder of an existing instance in the desktop's file manager.
Result<bool> open_instance_folder(std::string_view id);

}  // namespace pellux::storage
