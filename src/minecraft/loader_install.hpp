#pragma once
// Installing an instance's mod loader over its installed game version: Fabric and Quilt from
// their metadata services' version profiles, Forge and NeoForge by running their own installer
// on a Java runtime of the game version's major.
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "minecraft/events.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// The loader version to install: the instance's own when it names one, else the first of the
// loader's list (which is fetched either way). Fails with the list's text or
// "Aucune version de loader compatible."; a stop ends the list's request.
Result<std::string> choose_loader_version(const records::MinecraftInstance& instance, const std::stop_token& stop = {});

// Fetches the profile of Fabric or Quilt for the instance, writes it to
// versions/{id}/{id}.json and downloads its libraries, sending "Bibliothèques du loader… {}/{}"
// after each library that applies here. Failures: "Profil loader sans id", the path guard's texts,
// the request and download texts.
Status install_profile_loader(const jobs::Job& job, const records::MinecraftInstance& instance);

// Downloads (checked against the repository's .sha1 when it serves one) and runs the Forge or
// NeoForge installer on the Java that `vanilla_version` asks for, into the game folder, with a
// second try on failure. Failures: "Version de loader invalide: {}", the Java, download and
// process texts, "L'installateur {} a échoué avec Java {}.".
Status install_installer_loader(const jobs::Job& job, const records::MinecraftInstance& instance,
                                const nlohmann::json& vanilla_version);

// The content of `launcher_profiles.json` that an installer asks for in its target.
std::string launcher_profiles_json();

}  // namespace pellux::minecraft
