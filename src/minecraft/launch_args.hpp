#pragma once
// The game's command line: Java options, main class and game arguments built from a launch
// profile's templates (`arguments.jvm`/`arguments.game`, or the older `minecraftArguments`), and
// its rendering for the launch log with the tokens masked. Pure functions: nothing here touches
// files or starts anything; the only event is the auto-connect line on `minecraft:log`.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "minecraft/events.hpp"
#include "minecraft/launcher_names.hpp"
#include "records/instance.hpp"
#include "records/settings.hpp"
#include "util/result.hpp"

namespace pellux::minecraft {

// Fixed on purpose: not the launcher's own version.
inline constexpr std::string_view kLauncherVersionValue = "0.6.0";
// Joins the class path and the module path of Forge and NeoForge on this host.
inline constexpr std::string_view kClasspathSeparator = ":";

// The offline player: name, the MD5 of "OfflinePlayer:Pellux" as 32 hex digits, token "0".
inline constexpr std::string_view kOfflinePlayerName = "Pellux";
inline constexpr std::string_view kOfflineAccessToken = "0";
std::string offline_player_uuid();

// Placeholder name -> value, compared byte for byte.
using LaunchVariables = std::map<std::string, std::string, std::less<>>;

// The account the game runs as.
struct LaunchAccount {
  std::string username;
  std::string uuid;
  std::string access_token;
  std::optional<std::string> xuid;
};

// Everything the assembly reads besides the two version documents.
struct LaunchSetup {
  std::string launch_version_id;
  std::optional<LaunchAccount> account;  // none: offline
  records::LauncherSettings settings;
  records::MinecraftInstance instance;
  std::uint32_t java_major = 0;
  std::filesystem::path natives_dir;
  std::filesystem::path game_dir;
  std::filesystem::path assets_dir;
  std::filesystem::path libraries_dir;
  std::string classpath;  // already joined with kClasspathSeparator
};

// The class path entries as one text.
std::string join_class_path(const std::vector<std::filesystem::path>& entries);

// Every `${name}` replaced by its value, left to right; unknown names are dropped (the text
// around stays). Values are not searched again.
std::string substitute_placeholders(std::string_view text, const LaunchVariables& variables);

// Argument entries (texts, or objects with `rules` and a text or array `value`), substituted in
// order. Anything but an array gives nothing.
std::vector<std::string> build_argument_list(const nlohmann::json& entries, const LaunchVariables& variables);

// The legacy `minecraftArguments` text split at Unicode white space, each piece substituted.
std::vector<std::string> substitute_argument_strings(std::string_view text, const LaunchVariables& variables);

// For Java 8 and older: the module options (with their value when they take one) removed.
std::vector<std::string> filter_module_jvm_args(std::vector<std::string> options, std::uint32_t java_major);

// "host:port" when a valid port follows the last ':' (and the host part holds no ']'); else
// the whole trimmed address with `port`, or 25565.
std::pair<std::string, std::uint16_t> parse_server_address(std::string_view address,
                                                           std::optional<std::uint16_t> port);

// Whether the game version takes --quickPlayMultiplayer (1.20 and later).
bool uses_quick_play(std::string_view version);

// The list joined by blanks, the values after --accessToken and --clientToken masked.
std::string format_launch_args_for_log(const std::vector<std::string>& args);

struct MemoryBounds {
  std::uint32_t min_mb = 0;
  std::uint32_t max_mb = 0;
};
// The instance's own bound when it has one, each bound on its own, else the settings'.
MemoryBounds memory_bounds(const records::MinecraftInstance& instance, const records::LauncherSettings& settings);

LaunchVariables launch_variables(const nlohmann::json& profile, const nlohmann::json& vanilla_version,
                                 const LaunchSetup& setup);

// The final list: memory flags, the profile's Java options, the class path options, the main
// class, the game arguments, the window size and the auto-connect arguments. Fails only without a
// text `mainClass` ("mainClass absent du profil Minecraft"), after the auto-connect line.
Result<std::vector<std::string>> build_launch_arguments(const nlohmann::json& profile,
                                                        const nlohmann::json& vanilla_version,
                                                        const LaunchSetup& setup, const EventSink& sink);

}  // namespace pellux::minecraft
