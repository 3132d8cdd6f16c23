// A .mrpack as the ZIP archive it is: its index read from the archive, then its "overrides/" and
// "client-overrides/" copied into a game folder. Properties: an index that reads is for
// "minecraft" in format 1; whatever the copy does, nothing appears beside the game folder and
// everything inside it is a plain file or folder (never a link).
//
// Speed: every input that opens as an archive copies its entries to a real folder, which is
// emptied afterwards; the file system calls keep the target below 1,000 executions per second
// (about 430 were measured with the machine fully loaded).
#include <zip.h>

#include "fuzz_support.hpp"
#include "modrinth/modpack_install.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() { return pellux::fuzz::scratch_folder("mrpack-fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pellux::fuzz::require;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (source == nullptr) return 0;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return 0;
  }
  if (auto index = pellux::modrinth::read_mrpack_index(archive)) {
    require(index->game == "minecraft" && index->formatVersion == 1, "index for minecraft, format 1");
  }
  const fs::path game = scratch() / "game";
  fs::create_directories(game);
  (void)pellux::modrinth::copy_pack_overrides(archive, game, "overrides/");
  (void)pellux::modrinth::copy_pack_overrides(archive, game, "client-overrides/");
  zip_discard(archive);

  for (const auto& entry : fs::directory_iterator(scratch())) require(entry.path() == game, "nothing beside the game folder");
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    require(!entry.is_symlink() && (entry.is_regular_file() || entry.is_directory()), "plain files and folders only");
  }
  fs::remove_all(game);
  return 0;
}
