#include "storage/folders.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/opener.hpp"
#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::storage {

Result<std::string> get_data_path() {
  auto dir = data_dir();
  if (!dir) return std::move(dir).take_error();
  return util::utf8_lossy(dir->native());
}

Result<bool> open_instance_folder(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  // Only a folder that is there goes to the file manager: no other handler gets a chance to run.
  std::error_code ec;
  auto st = std::filesystem::status(*game, ec);
  if (ec) return util::io_error(ec);
  if (!std::filesystem::is_directory(st)) return util::io_error(ENOTDIR);
  if (auto opened = platform::open_path(*game); !opened) return std::move(opened).take_error();
  return true;
}

}  // namespace pellux::storage
