#include "instance_content/options_file.hpp"

#include <filesystem>
#include <system_error>

#include "instance_content/content_listing.hpp"
#include "storage/instance_store.hpp"
#include "instance_content/options_convert.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {

using storage::get_instance;
using storage::instance_game_dir;
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

Result<fs::path> options_path(std::string_view id) {
  auto game = instance_game_dir(id);
  if (!game) return std::move(game).take_error();
  return *game / "options.txt";
}

Error backup_failed(const std::string& why) {
  return fail(ErrorKind::Io, "Impossible de créer la sauvegarde " + std::string(kOptionsBackupName) + " : " + why);
}

// The replaced file is kept first; without that copy nothing is replaced. The backup is a file of
// its own beside the instance's options.txt, even when that one links elsewhere.
Status write_backup(const fs::path& options, std::string_view bytes) {
  auto saved = util::write_file_atomic(options.parent_path() / kOptionsBackupName, bytes, util::FileMode::Private);
  if (!saved) return backup_failed(saved.error());
  return {};
}


}  // namespace

Status check_options_export(std::string_view id) {
  PELLUX_TRY(auto options, options_path(id));
  if (!is_file(options)) {
    return fail(
        ErrorKind::NotFound,
        "Aucun fichier options.txt trouvé pour ce profil. Lance Minecraft au moins une fois avant de l’exporter.");
  }
  return {};
}

Status export_instance_options(std::string_view id, const fs::path& target) {
  PELLUX_CHECK(check_options_export(id));
  PELLUX_TRY(auto options, options_path(id));
  std::error_code ec;
  // Copying the file onto itself would truncate it: it is already there.
  if (!fs::equivalent(options, target, ec)) {
    // Read through the opener of regular files: a pipe put there meanwhile is not waited on.
    if (auto copied = util::copy_file_atomic(options, target); !copied) {
      return fail(ErrorKind::Io, "Impossible d’exporter options.txt : " + copied.error());
    }
  }
  return {};
}

Status check_options_import(std::string_view id) {
  PELLUX_TRY(util::UniqueFd held, storage::hold_instance_files(id));
  return {};
}

Status import_instance_options(std::string_view id, const fs::path& source) {
  if (!is_file(source)) return fail(ErrorKind::NotFound, "Le fichier sélectionné est introuvable.");
  const std::string raw_name = source.filename().native();
  if (!util::is_valid_utf8(raw_name) || util::ascii_lower(raw_name) != "options.txt") {
    return fail(ErrorKind::Invalid, "Sélectionne un fichier options.txt Minecraft.");
  }
  auto options = options_path(id);
  if (!options) return std::move(options).take_error();
  // Not while the instance's profile syncs: its restore would put the old file back.
  PELLUX_TRY(util::UniqueFd held, storage::hold_instance_files(id));

  auto import_failed = [](const Error& why) {
    return fail(why.kind, "Impossible d’importer options.txt : " + why.text);
  };
  util::FileLock lock(*options);
  // A linked options.txt is replaced where it lies; a read-only one is refused before the backup.
  auto target = util::writable_target(*options);
  if (!target) return import_failed(target.error_value());
  // The chosen file is read first: one that can't be read leaves no backup behind.
  auto bytes = util::read_file_bytes(source, util::kOptionsFileCeiling);
  if (!bytes) return import_failed(bytes.error_value());
  std::error_code ec;
  if (fs::exists(fs::status(*options, ec))) {
    auto old = util::read_file_bytes(*options, util::kOptionsFileCeiling);
    if (!old) return backup_failed(old.error());
    if (auto saved = write_backup(*options, *old); !saved) return std::move(saved).take_error();
  }
  if (auto written = util::write_file_atomic(*target, *bytes, util::FileMode::Game); !written) {
    return import_failed(written.error_value());
  }
  return {};
}

Result<std::uint32_t> copy_instance_options(std::string_view source_id, std::string_view target_id) {
  if (source_id == target_id) return fail(ErrorKind::Invalid, "Choisis une autre instance comme source.");
  auto source = get_instance(source_id);
  if (!source) return std::move(source).take_error();
  auto target = get_instance(target_id);
  if (!target) return std::move(target).take_error();
  // Not while the target's profile syncs: its restore would put the old file back.
  PELLUX_TRY(util::UniqueFd held, storage::hold_instance_files(target_id));
  auto source_path = options_path(source_id);
  if (!source_path) return std::move(source_path).take_error();
  auto target_path = options_path(target_id);
  if (!target_path) return std::move(target_path).take_error();
  if (!is_file(*source_path)) {
    return fail(ErrorKind::NotFound,
                source->name + " n'a pas encore de fichier options.txt. Lance cette instance au moins une fois.");
  }
  if (!is_file(*target_path)) {
    return fail(ErrorKind::NotFound,
                target->name + " n'a pas encore de fichier options.txt. Lance cette instance au moins une fois avant "
                               "le transfert.");
  }

  util::FileLock lock(*target_path);
  auto source_text = util::read_file_utf8(*source_path, util::kOptionsFileCeiling);
  if (!source_text) return fail(source_text.kind(), "Impossible de lire les options source : " + source_text.error());
  auto target_text = util::read_file_utf8(*target_path, util::kOptionsFileCeiling);
  if (!target_text) return fail(target_text.kind(), "Impossible de lire les options cible : " + target_text.error());

  OptionsMerge merged = merge_options(*source_text, parse_version_component(source->minecraftVersion), *target_text,
                                      parse_version_component(target->minecraftVersion));
  if (merged.count == 0) {
    return fail(ErrorKind::Invalid, "Aucun contrôle compatible n'a été trouvé entre ces deux instances.");
  }
  auto write_failed = [](const Error& why) {
    return fail(why.kind, "Impossible d'écrire les contrôles convertis : " + why.text);
  };
  // A linked options.txt is replaced where it lies; a read-only one is refused before the backup.
  auto target_file = util::writable_target(*target_path);
  if (!target_file) return write_failed(target_file.error_value());
  if (auto saved = write_backup(*target_path, *target_text); !saved) return std::move(saved).take_error();
  if (auto written = util::write_file_atomic(*target_file, merged.text, util::FileMode::Game); !written) {
    return write_failed(written.error_value());
  }
  return merged.count;
}

}  // namespace pellux::instance_content
