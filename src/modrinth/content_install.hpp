#pragma once
// Adding one Modrinth project (mod, resource pack, shader) to an existing instance: the first
// version that fits the instance, its main file streamed beside its place, size and digests
// checked, then renamed into `mods`, `resourcepacks` or `shaderpacks`; refused while the
// instance's profile syncs, whose pack work and restore it would meet.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modrinth/install_env.hpp"
#include "records/modrinth.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

// The first version listing `minecraft_version` exactly, with a file, and (for a mod) the loader
// with ASCII case ignored.
std::optional<records::VersionInfo> find_compatible_modrinth_version(std::vector<records::VersionInfo> versions,
                                                                     std::string_view minecraft_version,
                                                                     std::string_view project_type,
                                                                     std::string_view loader);

// The last component of `filename` ("/" and "\" separate, "." ignored), or "Nom de fichier invalide"
// when there is none, it is "..", or it holds a NUL.
Result<std::string> content_file_name(std::string_view filename);

// The install; `done` gets the answer once (possibly later, from the scheduler's thread).
void install_modrinth_content(const InstallEnv& env, std::string project_id, std::string project_type,
                              std::string instance_id,
                              std::function<void(Result<records::ContentInstallResult>)> done);

}  // namespace pellux::modrinth
