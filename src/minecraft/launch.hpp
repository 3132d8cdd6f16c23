#pragma once
// Starting the game: install, version files, Java, natives and class path, the account, the
// command line, the process and its session. Every launch goes through `launch_game`: the two
// page commands and the server-profile launch.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "minecraft/events.hpp"
#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

inline constexpr std::string_view kAccountIdNotFoundText = "Compte Minecraft introuvable.";
// The account named in the launch summary of an offline launch.
inline constexpr std::string_view kOfflineSummaryAccount = "Pellux (hors-ligne)";
// {data folder}/runtime-natives/{uuid}: one folder per launch, removed when its game ends.
inline constexpr std::string_view kRuntimeNativesFolder = "runtime-natives";

// The launch profile's `mainClass`, empty when missing or not a text.
std::string profile_main_class(const nlohmann::json& profile);

// A Forge 1.12.2 instance whose profile resolved to a bootstrap main class (a newer Forge's) is
// refused with the text that asks to reinstall it; every other instance passes.
Status check_forge_1122_profile(const records::MinecraftInstance& instance, std::string_view launch_version_id,
                                const nlohmann::json& profile);

// What the profile's libraries give the launch, in profile order.
struct LaunchLibraries {
  std::vector<std::filesystem::path> class_path;    // ends with the client jar when it is added
  std::vector<std::filesystem::path> natives_jars;  // unpacked into the natives folder, never on the class path
};

// Libraries allowed by their rules give their artifact (or maven path) and this host's natives
// jar; the client jar {game}/versions/{mc}/{mc}.jar comes last unless the profile carries the
// client as a library or its main class is Forge's bootstrap or modlauncher.
LaunchLibraries launch_libraries(const nlohmann::json& profile, const std::filesystem::path& shared_game_dir,
                                 std::string_view minecraft_version);

// Starts the instance's game with the account of that id, else the active one, else the first
// stored one, else offline; answers the game's process id once its session runs.
Result<std::uint32_t> launch_game(const EventSink& sink, const records::MinecraftInstance& instance,
                                  const std::optional<std::string>& account_id);

// The launch as a value, for callers that take it as a parameter (tests swap it).
using LaunchGameFn = std::function<Result<std::uint32_t>(const EventSink&, const records::MinecraftInstance&,
                                                         const std::optional<std::string>&)>;

// Removes the natives folders (named like a UUID) left by games that no longer run: a folder
// whose recorded process lives (a game of another launcher process) stays, and so does one last
// written since `process_start`, so that it may run beside a launch of this process.
void remove_leftover_natives_folders(
    std::filesystem::file_time_type process_start = std::filesystem::file_time_type::max());

}  // namespace pellux::minecraft
