#pragma once
// Opens addresses and files in the desktop's default handlers.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::platform {

// True for the outside addresses that may leave the launcher: http, https, mailto and tel.
bool is_external_url(std::string_view url);

// Opens an http, https, mailto or tel address in the desktop's default handler; any other is refused.
Status open_url(std::string_view url);

// Opens a folder or file with the desktop's default handler (a folder opens in the file manager).
Status open_path(const std::filesystem::path& path);

// Shows a file in its folder: opens the folder holding it.
Status reveal_item_in_dir(const std::filesystem::path& path);

// Test seam: replaces the launch of a URI (file:// included). Pass nullptr to restore the desktop's.
using UriLauncher = std::function<Status(const std::string& uri)>;
void set_uri_launcher(UriLauncher launcher);

}  // namespace pellux::platform
