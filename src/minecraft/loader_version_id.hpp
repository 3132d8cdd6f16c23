#pragma once
// Which stored version file an instance launches: the game version for vanilla, else the loader
// profile that the install left in {game folder}/versions.
#include <string>
#include <string_view>

#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Orders version names with runs of digits compared as numbers ("0.15.11" after "0.15.9"); the
// bytes decide between names equal that way.
bool version_name_less(std::string_view a, std::string_view b);

// Vanilla: the game version, without looking at the disk. Otherwise the exact folder name for the
// stored loader version when it exists (fabric-loader-{loader}-{game}, {game}-forge-{loader},
// neoforge-{loader}), else the greatest folder name (digit runs as numbers) that the loader
// accepts: Fabric's for this game version, a Quilt name ending with it, a Forge name of it that is
// no NeoForge one, a NeoForge name of this game version's line.
// Failures: "Profil {} introuvable. Réinstalle l'instance." (loader text); the system's text when
// the versions folder cannot be listed.
Result<std::string> loader_version_id(const records::MinecraftInstance& instance);

}  // namespace pellux::minecraft
