/*
 * Resolves launcher folders for the page: the data folder as display text, and an instance's game
 * folder only after it is confirmed to be a directory.
 */
#include "instance_content/folders.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "storage/data_folder.hpp"
#include "storage/instance_store.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::data_dir;
using storage::instance_game_dir;

Result<std::string> get_data_path() {
  auto dir = data_dir();
  if (!dir) return std::move(dir).take_error();
  return util::utf8_lossy(dir->native());
}

Result<std::filesystem::path> existing_game_dir(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  std::error_code ec;
  // status follows links, so a link to a folder passes this check and a link to a file does not.
  auto st = std::filesystem::status(*game, ec);
  if (ec) return util::io_error(ec);
  // Anything at that path that is not a folder is reported as ENOTDIR.
  if (!std::filesystem::is_directory(st)) return util::io_error(ENOTDIR);
  return game;
}

}  // namespace pellux::instance_content
