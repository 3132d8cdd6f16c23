/*
 * Turns a merged version profile and a LaunchSetup into the JVM command line. launch_variables
 * fills the ${name} table; java_options and game_arguments expand either the `arguments` arrays or
 * the older `minecraftArguments` string through substitute_placeholders; build_launch_arguments
 * joins JVM options, main class and game arguments in that order. Memory, natives path and class
 * path are added only when the profile leaves them out, module options are dropped for Java before
 * 9, and auto-connect picks quick play or --server/--port from the game version.
 */
#include "minecraft/launch_args.hpp"

#include <algorithm>
#include <array>

#include "minecraft/game_text.hpp"
#include "minecraft/json_members.hpp"
#include "minecraft/version_profile.hpp"
#include "util/hash.hpp"
#include "util/unicode.hpp"

namespace pellux::minecraft {

using detail::member;
using detail::text_member;

namespace {

// 1.7.10 to 1.8.9 read --userProperties as JSON: an empty value stops them at start.
constexpr std::string_view kUserPropertiesName = "user_properties";
// Used only when the variable table has no user_properties entry, which launch_variables never
// adds.
constexpr std::string_view kEmptyUserProperties = "{}";

// Module options that take the next option as their value.
constexpr std::array<std::string_view, 13> kModuleOptionsWithValue = {
    "-p",           "-m",
    "--module",     "--add-reads",
    "--add-opens",  "--module-path",
    "--add-modules", "--add-exports",
    "--patch-module", "--limit-modules",
    "--module-version", "--module-source-path",
    "--upgrade-module-path",
};
// Joined forms carry their value after '=', so filter_module_jvm_args drops only the option
// itself.
constexpr std::array<std::string_view, 11> kModuleOptionPrefixes = {
    "--module-path=",  "--upgrade-module-path=", "--add-modules=",        "--limit-modules=",
    "--add-reads=",    "--add-exports=",         "--add-opens=",          "--patch-module=",
    "--module-source-path=", "--module-version=", "--module=",
};

// Decimal digits after at most one '+', within `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  // Examples: "+8080" gives 8080, "65536" with max 65535 gives nothing, and "" or "+" alone give
  // nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The bound is checked after each digit; with the max values used here (at most 0xFFFFFFFF),
    // value * 10 + 9 stays far below the 64-bit limit.
    if (value > max) return std::nullopt;
  }
  return value;
}

// A character counts as white space when trimming Unicode white space from its start leaves
// nothing.
bool is_white_space_at(std::string_view text, std::size_t at, std::size_t length) {
  return util::trim_unicode_start(text.substr(at, length)).empty();
}

std::string text_or(const nlohmann::json& document, std::string_view key, std::string_view fallback) {
  const std::string* value = text_member(document, key);
  return value != nullptr ? *value : std::string(fallback);
}

}  // namespace

// Every offline launch gets the same id: the MD5 hex digest of one fixed text.
std::string offline_player_uuid() { return util::digest_hex(util::DigestKind::Md5, "OfflinePlayer:Pellux"); }

// Separators go only between entries, so an empty list gives an empty text.
std::string join_class_path(const std::vector<std::filesystem::path>& entries) {
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) joined += kClasspathSeparator;
    joined += entries[i].string();
  }
  return joined;
}

// Example with a=x: "${a}-${b" gives "x-${b", because an unclosed "${" is copied as it stands. A
// closed name missing from the table is dropped from the output.
std::string substitute_placeholders(std::string_view text, const LaunchVariables& variables) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;  // no later match can close either
    if (close == open + 2) {                     // "${}" names nothing: the '$' is plain text
      out.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    out.append(text.substr(at, open - at));
    std::string_view name = text.substr(open + 2, close - open - 2);
    if (auto it = variables.find(name); it != variables.end()) {
      out += it->second;
    } else if (name == kUserPropertiesName) {
      out += kEmptyUserProperties;
    }
    at = close + 1;
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

// Plain strings are always kept. Objects count only when their rules allow them and their `value`
// is a string or an array; non-string pieces of an array and entries of other kinds are skipped.
std::vector<std::string> build_argument_list(const nlohmann::json& entries, const LaunchVariables& variables) {
  std::vector<std::string> out;
  if (!entries.is_array()) return out;
  for (const nlohmann::json& entry : entries) {
    if (entry.is_string()) {
      out.push_back(substitute_placeholders(entry.get_ref<const std::string&>(), variables));
      continue;
    }
    if (!entry.is_object()) continue;
    const nlohmann::json* rules = member(entry, "rules");
    if (!rules_allow(rules != nullptr ? *rules : nlohmann::json())) continue;
    const nlohmann::json* value = member(entry, "value");
    if (value == nullptr) continue;
    if (value->is_string()) {
      out.push_back(substitute_placeholders(value->get_ref<const std::string&>(), variables));
    } else if (value->is_array()) {
      for (const nlohmann::json& piece : *value) {
        if (piece.is_string()) out.push_back(substitute_placeholders(piece.get_ref<const std::string&>(), variables));
      }
    }
  }
  return out;
}

// Splits on Unicode white space first and substitutes each piece afterwards, so a value containing
// spaces stays one argument. An invalid UTF-8 byte (negative step value) counts as non-blank.
std::vector<std::string> substitute_argument_strings(std::string_view text, const LaunchVariables& variables) {
  std::vector<std::string> out;
  std::size_t at = 0;
  std::optional<std::size_t> piece_start;
  while (at < text.size()) {
    util::Utf8Step step = util::utf8_step(text, at);
    bool blank = step.value >= 0 && is_white_space_at(text, at, step.length);
    if (blank && piece_start) {
      out.push_back(substitute_placeholders(text.substr(*piece_start, at - *piece_start), variables));
      piece_start.reset();
    } else if (!blank && !piece_start) {
      piece_start = at;
    }
    at += step.length;
  }
  if (piece_start) out.push_back(substitute_placeholders(text.substr(*piece_start), variables));
  return out;
}

// On Java 8, ["--add-opens", "java.base/x=ALL", "-Xmx2G"] becomes ["-Xmx2G"]: the option and the
// value after it both go.
std::vector<std::string> filter_module_jvm_args(std::vector<std::string> options, std::uint32_t java_major) {
  if (java_major >= 9) return options;
  std::vector<std::string> kept;
  kept.reserve(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    if (std::ranges::find(kModuleOptionsWithValue, option) != kModuleOptionsWithValue.end()) {
      ++i;  // its value goes with it, whatever it is
      continue;
    }
    bool joined = std::ranges::any_of(kModuleOptionPrefixes,
                                      [&](std::string_view prefix) { return option.starts_with(prefix); });
    if (!joined) kept.push_back(std::move(options[i]));
  }
  return kept;
}

// The port comes from the last colon only when the host before it is non-empty, has no ']', and
// the rest parses within 65535: "mc.example.org:25570" gives that host and 25570. "[::1]:25565" or
// "host:abc" stay whole and use the configured port, else 25565.
std::pair<std::string, std::uint16_t> parse_server_address(std::string_view address,
                                                           std::optional<std::uint16_t> port) {
  std::string_view trimmed = util::trim_unicode(address);
  std::size_t colon = trimmed.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view host = trimmed.substr(0, colon);
    auto number = parse_unsigned(trimmed.substr(colon + 1), 65535);
    if (!host.empty() && host.find(']') == std::string_view::npos && number) {
      return {std::string(host), static_cast<std::uint16_t>(*number)};
    }
  }
  return {std::string(trimmed), port.value_or(25565)};
}

// Reads at most the first two dot pieces: "1.20.1" gives [1, 20] and true, "1.19.4" false, "2.0"
// true. "24w14a" parses nothing, so major defaults to 1 with no minor, giving false.
bool uses_quick_play(std::string_view version) {
  std::vector<std::uint64_t> numbers;
  std::size_t at = 0;
  while (numbers.size() < 2) {
    std::size_t dot = version.find('.', at);
    std::string_view piece = version.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (auto n = parse_unsigned(piece, 0xFFFFFFFFu)) numbers.push_back(*n);
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  std::uint64_t major = numbers.empty() ? 1 : numbers[0];
  if (major >= 2) return true;
  return major == 1 && numbers.size() > 1 && numbers[1] >= 20;
}

// Masking is done by mask_launch_tokens before joining with single spaces.
std::string format_launch_args_for_log(const std::vector<std::string>& args) {
  std::string out;
  std::vector<std::string> masked = mask_launch_tokens(args);
  for (std::size_t i = 0; i < masked.size(); ++i) {
    if (i > 0) out += ' ';
    out += masked[i];
  }
  return out;
}

// Each bound falls back to the global setting on its own, so an instance may set only its maximum.
MemoryBounds memory_bounds(const records::MinecraftInstance& instance, const records::LauncherSettings& settings) {
  return {instance.memoryMinMb.value_or(settings.memoryMinMb), instance.memoryMaxMb.value_or(settings.memoryMaxMb)};
}

LaunchVariables launch_variables(const nlohmann::json& profile, const nlohmann::json& vanilla_version,
                                 const LaunchSetup& setup) {
  const std::optional<LaunchAccount>& account = setup.account;
  // Takes the profile's `assets`, else the vanilla document's, else an empty text.
  std::string assets_index = text_or(profile, "assets", text_or(vanilla_version, "assets", ""));
  // Offline launches use kOfflinePlayerName, offline_player_uuid, kOfflineAccessToken, an empty
  // xuid and user type "legacy"; an account gives its own values and "msa".
  return LaunchVariables{
      {"natives_directory", setup.natives_dir.string()},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", std::string(kLauncherVersionValue)},
      {"classpath", setup.classpath},
      {"auth_player_name", account ? account->username : std::string(kOfflinePlayerName)},
      {"version_name", text_or(profile, "id", setup.launch_version_id)},
      {"game_directory", setup.game_dir.string()},
      {"assets_root", setup.assets_dir.string()},
      {"assets_index_name", assets_index},
      {"auth_uuid", account ? account->uuid : offline_player_uuid()},
      {"auth_access_token", account ? account->access_token : std::string(kOfflineAccessToken)},
      {"clientid", setup.settings.microsoftClientId},
      {"auth_xuid", account ? account->xuid.value_or("") : std::string()},
      {"user_type", account ? "msa" : "legacy"},
      {"version_type", text_or(profile, "type", "release")},
      {"resolution_width", std::to_string(setup.settings.width)},
      {"resolution_height", std::to_string(setup.settings.height)},
      {"classpath_separator", std::string(kClasspathSeparator)},
      {"library_directory", setup.libraries_dir.string()},
  };
}

namespace {

std::vector<std::string> java_options(const nlohmann::json& profile, const LaunchVariables& variables,
                                      const LaunchSetup& setup) {
  const nlohmann::json* arguments = member(profile, "arguments");
  const nlohmann::json* jvm = arguments != nullptr ? member(*arguments, "jvm") : nullptr;
  std::vector<std::string> options =
      jvm != nullptr && jvm->is_array() ? build_argument_list(*jvm, variables) : std::vector<std::string>{};

  // A profile that sets its own -Xmx gets neither memory option added, not even -Xms.
  bool has_max = std::ranges::any_of(options, [](const std::string& o) { return o.starts_with("-Xmx"); });
  if (!has_max) {
    MemoryBounds memory = memory_bounds(setup.instance, setup.settings);
    // Each insert goes at the front, so the result starts -Xmx then -Xms: e.g. "-Xmx4096M",
    // "-Xms1024M", then the profile's options.
    options.insert(options.begin(), "-Xms" + std::to_string(memory.min_mb) + "M");
    options.insert(options.begin(), "-Xmx" + std::to_string(memory.max_mb) + "M");
  }
  // Matching the class path text itself catches a profile whose ${classpath} has already been
  // expanded into its options.
  bool has_class_path = std::ranges::any_of(options, [&](const std::string& o) {
    return o == "-cp" || o == "-classpath" || (!setup.classpath.empty() && o == setup.classpath);
  });
  if (!has_class_path) {
    // The library path is added only together with the class path, so a profile that sets its own
    // class path must also give its natives directory.
    options.push_back("-Djava.library.path=" + setup.natives_dir.string());
    options.push_back("-cp");
    options.push_back(setup.classpath);
  }
  // Filtering comes last, so module options from the profile are removed for Java below 9 as well.
  return filter_module_jvm_args(std::move(options), setup.java_major);
}

std::vector<std::string> game_arguments(const nlohmann::json& profile, const LaunchVariables& variables,
                                        const LaunchSetup& setup, const EventSink& sink) {
  const nlohmann::json* arguments = member(profile, "arguments");
  const nlohmann::json* game = arguments != nullptr ? member(*arguments, "game") : nullptr;
  std::vector<std::string> out;
  // A present but empty `game` array falls back to `minecraftArguments`.
  if (game != nullptr && game->is_array() && !game->empty()) {
    out = build_argument_list(*game, variables);
  } else {
    out = substitute_argument_strings(text_or(profile, "minecraftArguments", ""), variables);
  }
  // The window size is always appended, after the profile's own game arguments.
  out.insert(out.end(), {"--width", std::to_string(setup.settings.width), "--height",
                         std::to_string(setup.settings.height)});

  const records::MinecraftInstance& instance = setup.instance;
  // Auto-connect needs both the flag and a server host; the port may be absent.
  if (instance.autoConnect && instance.serverHost) {
    auto [host, port] = parse_server_address(*instance.serverHost, instance.serverPort);
    if (uses_quick_play(instance.minecraftVersion)) {
      out.insert(out.end(), {"--quickPlayMultiplayer", host + ":" + std::to_string(port)});
    } else {
      out.insert(out.end(), {"--server", host, "--port", std::to_string(port)});
    }
    emit_minecraft_log(sink, std::string(kConsoleTag) + " Connexion automatique ACTIVE -> " + host + ":" +
                                 std::to_string(port) + "\n");
  }
  return out;
}

}  // namespace

// game_arguments runs, and may log the auto-connect line, before the missing mainClass is
// reported.
Result<std::vector<std::string>> build_launch_arguments(const nlohmann::json& profile,
                                                        const nlohmann::json& vanilla_version,
                                                        const LaunchSetup& setup, const EventSink& sink) {
  LaunchVariables variables = launch_variables(profile, vanilla_version, setup);
  std::vector<std::string> args = java_options(profile, variables, setup);
  std::vector<std::string> game = game_arguments(profile, variables, setup, sink);
  const std::string* main_class = text_member(profile, "mainClass");
  if (main_class == nullptr) return fail(ErrorKind::Invalid, "mainClass absent du profil Minecraft");
  args.push_back(*main_class);
  args.insert(args.end(), std::make_move_iterator(game.begin()), std::make_move_iterator(game.end()));
  return args;
}

}  // namespace pellux::minecraft
