#pragma once
// A Modrinth modpack installed as a new instance: the project and its versions read, the first
// fitting `.mrpack` streamed to a temporary file in the data folder and checked, its index read,
// the instance created with the project's icon, the game and loader installed by the install job,
// every pack file streamed beside its place with size and digests checked, then the archive's
// "overrides/" and "client-overrides/" copied over.
#include <zip.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modrinth/install_env.hpp"
#include "records/modrinth.hpp"
#include "util/last_by_key.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

// The version filter of the pick: the preferred game version listed exactly, the preferred loader
// listed with ASCII case ignored (either unset: no filter), and a ".mrpack" file.
bool modpack_version_matches(const std::optional<std::string>& preferred_version,
                             const std::optional<std::string>& preferred_loader, const records::VersionInfo& version);
// The first file whose name ends in ".mrpack" (case counts).
const records::VersionFile* find_mrpack_file(const std::vector<records::VersionFile>& files);

// An index's `files` folded by the place each names (util::relative_place) as they are read: a
// place's last entry supersedes the earlier ones where its first stood, so each place costs one
// download and one step at most, and one entry in memory, however often the index lists it.
struct PackFilesByPlace : util::LastByKey<records::MrPackFile> {
  using element_type = records::MrPackFile;
  void add(records::MrPackFile&& file);
};
using PackIndex = records::MrPackIndexOf<PackFilesByPlace>;

// The archive's "modrinth.index.json": valid UTF-8, read as an index, for the game "minecraft" in
// format 1. Failures: "modrinth.index.json absent", "Index MRPACK invalide: {}", "Format MRPACK
// non supporté", the archive's read error.
Result<PackIndex> read_mrpack_index(zip_t* archive);
// Copies every entry below `prefix` ("overrides/", "client-overrides/") to its checked place in
// the game folder, always as a regular file, entries naming one place once (the last of them);
// the first refused path or failed copy stops it.
Status copy_pack_overrides(zip_t* archive, const std::filesystem::path& game_dir, std::string_view prefix);
// The install; `done` gets the answer once (possibly later, from the scheduler's thread). The
// instance exists from its creation on: a later failure leaves it and what was written.
void run_modpack_install(const InstallEnv& env, std::string project_id,
                         std::optional<std::string> preferred_minecraft_version,
                         std::optional<std::string> preferred_loader,
                         std::function<void(Result<records::ModpackInstallResult>)> done);

}  // namespace pellux::modrinth
