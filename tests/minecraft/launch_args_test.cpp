// The game's command line from Mojang's and the loaders' real version files.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "minecraft/argv_value.hpp"
#include "minecraft/launch_args.hpp"
#include "minecraft/version_profile.hpp"
#include "support/event_recorder.hpp"
#include "support/real_fixtures.hpp"

namespace pellux::minecraft {
namespace {

using Args = std::vector<std::string>;
using testing::real_fixture;
using testing::value_after;

// Loads a real version file kept with the tests as JSON, so checks can read its "id" and "assets"
// rather than repeat them by hand.
nlohmann::json version(const char* name) { return real_fixture(name); }

using Captured = testing::EventRecorder;

// Builds an offline setup, since no account is set, with fixed folders and a two-jar class path
// that joins with ':' into "/lib/a.jar:/lib/b.jar". The same version fills launch_version_id and
// the instance version. Tests that need a loader's id put it in launch_version_id afterwards, and
// --version then follows it.
LaunchSetup setup_for(std::string minecraft_version, std::uint32_t java_major) {
  LaunchSetup setup;
  setup.launch_version_id = minecraft_version;
  setup.instance.id = "inst";
  setup.instance.minecraftVersion = std::move(minecraft_version);
  setup.java_major = java_major;
  setup.settings.microsoftClientId = "client-id";
  setup.natives_dir = "/data/runtime-natives/n1";
  setup.game_dir = "/data/instances/inst/minecraft";
  setup.assets_dir = "/data/minecraft/assets";
  setup.libraries_dir = "/data/minecraft/libraries";
  setup.classpath = join_class_path({"/lib/a.jar", "/lib/b.jar"});
  return setup;
}

// The fields, in order, come back as --username "Steve", --uuid "0123abcd", --accessToken
// "secret-token" and --xuid "2535" in the modern test.
LaunchAccount account() { return {"Steve", "0123abcd", "secret-token", std::string("2535")}; }

// Events go to the caller's recorder when given, else to a local one that is thrown away. A failed
// build records a test failure and returns an empty list, so the caller's own checks still run and
// report.
Args build(const nlohmann::json& profile, const nlohmann::json& vanilla, const LaunchSetup& setup,
           Captured* captured = nullptr) {
  Captured ignored;
  auto args = build_launch_arguments(profile, vanilla, setup, (captured ? captured : &ignored)->sink());
  EXPECT_TRUE(args.ok()) << (args ? "" : args.error());
  return args ? *args : Args{};
}

// Pins the whole legacy layout: memory options, library path, -cp with the class path, main class,
// then the substituted legacy text, and the window size last. Offline play gives the name
// "Pellux", token "0" and user type "legacy".
TEST(LaunchArguments, LegacyOfflineListIsExact) {
  nlohmann::json v = version("mojang-version-1.12.2.json");
  LaunchSetup setup = setup_for("1.12.2", 8);
  Args args = build(v, v, setup);
  // The offline uuid is a fixed value, so the exact list can include it.
  const std::string uuid = offline_player_uuid();
  EXPECT_EQ(uuid, "cfd0a37c5de3bbc48b6a3d8113f11a0b");
  EXPECT_EQ(args, (Args{"-Xmx8192M", "-Xms2048M", "-Djava.library.path=/data/runtime-natives/n1", "-cp",
                        "/lib/a.jar:/lib/b.jar", "net.minecraft.client.main.Main",
                        "--username", "Pellux", "--version", "1.12.2", "--gameDir", "/data/instances/inst/minecraft",
                        "--assetsDir", "/data/minecraft/assets", "--assetIndex", "1.12", "--uuid", uuid,
                        "--accessToken", "0", "--userType", "legacy", "--versionType", "release",
                        "--width", "1280", "--height", "720"}));
  // The log text replaces the token's value with eight '?' and keeps the arguments around it.
  std::string logged = format_launch_args_for_log(args);
  EXPECT_NE(logged.find(" --accessToken ???????? --userType legacy "), std::string::npos) << logged;
}

TEST(LaunchArguments, UserPropertiesBecomeAnEmptyJsonObjectOtherUnknownsEmpty) {
  nlohmann::json v = version("mojang-version-1.8.9.json");
  Args args = build(v, v, setup_for("1.8.9", 8));
  // This file's ${user_properties} must come out as the text "{}", not as an empty argument.
  EXPECT_EQ(value_after(args, "--userProperties"), "{}");
  EXPECT_EQ(value_after(args, "--userType"), "legacy");

  // The text is split on spaces, tabs and U+3000 before substitution, so an unknown placeholder
  // stays as an empty argument. Traced: "${nope}" gives "", "${a}-${nope}" gives "A-" and
  // "${a}${a}" gives "AA". Leading and trailing blanks add no arguments.
  LaunchVariables vars{{"a", "A"}};
  EXPECT_EQ(substitute_argument_strings("  --x ${nope}\t${a}-${nope}\u3000 ${a}${a} ", vars),
            (Args{"--x", "", "A-", "AA"}));
}

TEST(LaunchArguments, ModernVersionsWithAnAccount) {
  for (const char* file : {"mojang-version-1.20.1.json", "mojang-version-1.21.4.json"}) {
    SCOPED_TRACE(file);
    nlohmann::json v = version(file);
    // The JSON "id" converts to the std::string parameter.
    LaunchSetup setup = setup_for(v["id"], 17);
    // With an account set, the name, uuid, token and xuid come from it, and the user type becomes
    // "msa".
    setup.account = account();
    Args args = build(v, v, setup);
    // The profile brings its own class path options: no second -cp, no library path in front.
    EXPECT_EQ(std::count(args.begin(), args.end(), "-cp"), 1);
    // The launcher's memory options lead, ahead of everything the profile lists.
    EXPECT_EQ(args[0], "-Xmx8192M");
    EXPECT_EQ(args[1], "-Xms2048M");
    // The x86 rule is a pattern found inside x86_64.
    EXPECT_EQ(args[2], "-Xss1M");
    // The library path comes from the profile's own entry here, after its -Xss, not from the
    // launcher's front options.
    EXPECT_EQ(args[3], "-Djava.library.path=/data/runtime-natives/n1");
    // An entry guarded by a rule for another OS is absent on this host.
    EXPECT_EQ(std::count(args.begin(), args.end(), "-XstartOnFirstThread"), 0);
    EXPECT_EQ(value_after(args, "-cp"), "/lib/a.jar:/lib/b.jar");
    EXPECT_NE(std::find(args.begin(), args.end(), "-Dminecraft.launcher.brand=pellux-launcher"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "-Dminecraft.launcher.version=0.6.0"), args.end());
    // The main class sits right after the class path value, between the JVM options and the game
    // options.
    EXPECT_EQ(value_after(args, "/lib/a.jar:/lib/b.jar"), "net.minecraft.client.main.Main");
    EXPECT_EQ(value_after(args, "--username"), "Steve");
    EXPECT_EQ(value_after(args, "--uuid"), "0123abcd");
    EXPECT_EQ(value_after(args, "--accessToken"), "secret-token");
    EXPECT_EQ(value_after(args, "--clientId"), "client-id");
    EXPECT_EQ(value_after(args, "--xuid"), "2535");
    EXPECT_EQ(value_after(args, "--userType"), "msa");
    // The asset index is read from the version file, so both files are checked against their own
    // value.
    EXPECT_EQ(value_after(args, "--assetIndex"), v["assets"].get<std::string>());
    // Feature-guarded entries are left out; the window size comes once, at the end.
    EXPECT_EQ(std::count(args.begin(), args.end(), "--demo"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--width"), 1);
    EXPECT_EQ(Args(args.end() - 4, args.end()), (Args{"--width", "1280", "--height", "720"}));
    std::string logged = format_launch_args_for_log(args);
    // The raw token must not appear anywhere in the log text.
    EXPECT_EQ(logged.find("secret-token"), std::string::npos);
    EXPECT_NE(logged.find("--accessToken ???????? "), std::string::npos);
  }
}

TEST(LaunchArguments, OfflineModernKeepsTheClientIdAndAnEmptyXuid) {
  nlohmann::json v = version("mojang-version-1.20.1.json");
  Args args = build(v, v, setup_for("1.20.1", 17));
  // Offline, --xuid is still passed, with an empty value.
  EXPECT_EQ(value_after(args, "--xuid"), "");
  // The client id comes from the settings even without an account.
  EXPECT_EQ(value_after(args, "--clientId"), "client-id");
  EXPECT_EQ(value_after(args, "--accessToken"), "0");
  EXPECT_EQ(value_after(args, "--userType"), "legacy");
}

TEST(LaunchArguments, ForgeAndNeoForgeProfilesMergedOverTheirGame) {
  struct Case {
    const char* parent;
    const char* child;
    const char* module_jar;
  } cases[] = {
      {"mojang-version-1.20.1.json", "forge-1.20.1-47.4.10-version.json",
       "/data/minecraft/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:"
       "/data/minecraft/libraries/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:"},
      // No 1.21.1 file is kept: 1.21.4 stands in as the parent.
      {"mojang-version-1.21.4.json", "neoforge-21.1.248-version.json",
       "/data/minecraft/libraries/cpw/mods/bootstraplauncher/2.0.2/bootstraplauncher-2.0.2.jar:"
       "/data/minecraft/libraries/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    nlohmann::json vanilla = version(c.parent);
    nlohmann::json child = version(c.child);
    // The loader file is laid over its game's file. The game file is still passed on its own
    // below, so values such as the asset index can come from it.
    nlohmann::json profile = merge_inherited_version_json(vanilla, child);
    LaunchSetup setup = setup_for(vanilla["id"], 17);
    // The loader's id becomes the launch version, so --version shows it while --assetIndex still
    // shows the game's value.
    setup.launch_version_id = child["id"];
    Args args = build(profile, vanilla, setup);
    // The module path starts with the two jars under the libraries folder, each followed by ':'.
    EXPECT_TRUE(value_after(args, "-p").starts_with(c.module_jar)) << value_after(args, "-p");
    EXPECT_EQ(value_after(args, "--version"), child["id"].get<std::string>());
    EXPECT_EQ(value_after(args, "--assetIndex"), vanilla["assets"].get<std::string>());
    // The loader's Java options follow the game's; the main class closes them.
    auto game_start = std::find(args.begin(), args.end(), "--username");
    ASSERT_NE(game_start, args.begin());
    // The element just before the first game option must be the loader's main class.
    EXPECT_EQ(*(game_start - 1), "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(value_after(args, "--launchTarget"), "forgeclient");
    EXPECT_EQ(value_after(args, "--add-modules"), "ALL-MODULE-PATH");
    // Java 8 drops every module option with its value.
    setup.java_major = 8;
    Args old = build(profile, vanilla, setup);
    for (const char* gone : {"-p", "--add-modules", "--add-opens", "--add-exports"}) {
      EXPECT_EQ(std::count(old.begin(), old.end(), gone), 0) << gone;
    }
    // No argument starts with the module jars, so the value after -p is dropped together with -p.
    EXPECT_EQ(std::count_if(old.begin(), old.end(), [&](const std::string& a) { return a.starts_with(c.module_jar); }),
              0);
  }
}

TEST(LaunchArguments, MemoryAndClassPathOptionsFollowTheProfile) {
  LaunchSetup setup = setup_for("x", 17);
  // Only the maximum is set: -Xmx follows it and -Xms keeps its 2048 default.
  setup.instance.memoryMaxMb = 6144;
  nlohmann::json bare = {{"mainClass", "M"}};
  Args only_max = build(bare, bare, setup);
  EXPECT_EQ(Args(only_max.begin(), only_max.begin() + 2), (Args{"-Xmx6144M", "-Xms2048M"}));
  setup.instance.memoryMinMb = 512;
  // A set minimum replaces the default -Xms.
  EXPECT_EQ(build(bare, bare, setup)[1], "-Xms512M");

  // A profile whose JVM list has its own -Xmx and class path gets none of the launcher's memory
  // options, library path or -cp. Only the main class and window size are added.
  nlohmann::json own = {{"mainClass", "M"}, {"arguments", {{"jvm", {"-Xmx1G", "-cp", "${classpath}"}}}}};
  EXPECT_EQ(build(own, own, setup), (Args{"-Xmx1G", "-cp", "/lib/a.jar:/lib/b.jar", "M", "--width", "1280",
                                          "--height", "720"}));
  // The class path text alone also counts as present.
  nlohmann::json bare_cp = {{"mainClass", "M"}, {"arguments", {{"jvm", {"${classpath}"}}}}};
  // A lone ${classpath} entry counts as a class path option, so neither -cp nor the library path
  // is added.
  Args with_cp = build(bare_cp, bare_cp, setup);
  EXPECT_EQ(std::count(with_cp.begin(), with_cp.end(), "-cp"), 0);
  EXPECT_EQ(std::count_if(with_cp.begin(), with_cp.end(),
                          [](const std::string& a) { return a.starts_with("-Djava.library.path="); }),
            0);
}

TEST(LaunchArguments, EmptyGameArrayFallsBackToTheLegacyText) {
  nlohmann::json profile = {{"mainClass", "M"},
                            {"arguments", {{"game", nlohmann::json::array()}}},
                            {"minecraftArguments", "--username ${auth_player_name}"},
                            {"assets", 3}};
  nlohmann::json vanilla = {{"assets", "legacy"}};
  LaunchSetup setup = setup_for("x", 17);
  // The variable table has 19 entries. A non-text "assets" in the profile is passed over in favour
  // of the game file's "legacy".
  LaunchVariables vars = launch_variables(profile, vanilla, setup);
  EXPECT_EQ(vars.size(), 19u);
  EXPECT_EQ(vars.at("assets_index_name"), "legacy");
  EXPECT_EQ(vars.at("version_name"), "x");
  // With no "type" in the profile, the version type is "release".
  EXPECT_EQ(vars.at("version_type"), "release");
  EXPECT_EQ(vars.at("classpath_separator"), ":");
  // An empty "game" array counts as absent, so the legacy minecraftArguments text supplies the
  // game options.
  Args args = build(profile, vanilla, setup);
  EXPECT_EQ(Args(args.end() - 6, args.end()), (Args{"--username", "Pellux", "--width", "1280", "--height", "720"}));
}

// Versions that use quick play get one --quickPlayMultiplayer "host:port" option. Older ones get
// --server and --port. The default port is 25565. In the third case the host text is trimmed, and
// its own port 25570 wins over the configured 1234.
TEST(LaunchArguments, AutoConnect) {
  struct Case {
    const char* version;
    const char* host;
    std::optional<std::uint16_t> port;
    Args tail;
    const char* line;
  } cases[] = {
      {"1.20.1", "play.example.net", std::nullopt, {"--quickPlayMultiplayer", "play.example.net:25565"},
       "[Pellux Launcher] Connexion automatique ACTIVE -> play.example.net:25565\n"},
      {"1.19.2", "play.example.net", std::nullopt, {"--server", "play.example.net", "--port", "25565"},
       "[Pellux Launcher] Connexion automatique ACTIVE -> play.example.net:25565\n"},
      {"1.8.9", " mc.example.net:25570 ", 1234, {"--server", "mc.example.net", "--port", "25570"},
       "[Pellux Launcher] Connexion automatique ACTIVE -> mc.example.net:25570\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    LaunchSetup setup = setup_for(c.version, 17);
    setup.instance.autoConnect = true;
    setup.instance.serverHost = c.host;
    setup.instance.serverPort = c.port;
    nlohmann::json profile = {{"mainClass", "M"}};
    Captured captured;
    Args args = build(profile, profile, setup, &captured);
    // The auto-connect options are the last arguments, after the window size.
    EXPECT_EQ(Args(args.end() - static_cast<std::ptrdiff_t>(c.tail.size()), args.end()), c.tail);
    // Each case logs exactly one line, naming the host and port actually used.
    EXPECT_EQ(captured.strings(kLogEvent), (std::vector<std::string>{c.line}));
  }
  // Without a host, or with auto-connect off, nothing is added and nothing is said.
  LaunchSetup setup = setup_for("1.20.1", 17);
  setup.instance.serverHost = "play.example.net";
  nlohmann::json profile = {{"mainClass", "M"}};
  Captured captured;
  EXPECT_EQ(build(profile, profile, setup, &captured).back(), "720");
  EXPECT_TRUE(captured.strings(kLogEvent).empty());
}

TEST(LaunchArguments, MissingMainClassFailsAfterTheAutoConnectLine) {
  LaunchSetup setup = setup_for("1.20.1", 17);
  setup.instance.autoConnect = true;
  setup.instance.serverHost = "h";
  Captured captured;
  // A non-text mainClass counts as missing. The game file is empty here.
  auto args = build_launch_arguments({{"mainClass", 5}}, {}, setup, captured.sink());
  ASSERT_FALSE(args.ok());
  EXPECT_EQ(args.error(), "mainClass absent du profil Minecraft");
  // The auto-connect line was already logged before the failure, so it is emitted before the main
  // class check.
  EXPECT_EQ(captured.strings(kLogEvent).size(), 1u);
}

TEST(Placeholders, SubstitutionCases) {
  // Substitution is a single pass. "b" maps to the text "${a}", which must come out unexpanded.
  LaunchVariables vars{{"a", "A"}, {"b", "${a}"}, {"x y", "S"}};
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"${a}", "A"},          {"${a}-${zz}", "A-"},      {"${zz}", ""},          {"pre${a}post", "preApost"},
      {"${b}", "${a}"},       {"${}${a}", "${}A"},       {"${a", "${a"},         {"$${a}}", "$A}"},
      {"${x y}", "S"},        {"${a${b}", ""},           {"no placeholder", "no placeholder"},
  };
  // Traced: "${}" stays as it is; an unclosed "${a" stays as it is; in "$${a}}" the first '$' is
  // plain text. In "${a${b}" the name runs to the first '}', so "a${b" is unknown and gives "". A
  // name may contain a space, and any unknown name gives "".
  for (const Case& c : cases) EXPECT_EQ(substitute_placeholders(c.text, vars), c.expected) << c.text;
}

TEST(Placeholders, ArgumentEntries) {
  LaunchVariables vars{{"v", "V"}};
  nlohmann::json entries = nlohmann::json::parse(R"([
    "${v}", 3, null,
    {"value": "plain"},
    {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["x", 1, "${v}"]},
    {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "win"},
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}], "value": "feature"},
    {"rules": "not an array", "value": "kept"},
    {"value": {"x": 1}}, {"rules": []}
  ])");
  // Plain strings are substituted. Numbers, null, object values and entries without a value add
  // nothing. In an array value, only the strings are kept. An allowed Linux rule passes, while
  // Windows and feature-guarded entries are left out. Rules that are not an array count as none,
  // so "kept" appears.
  EXPECT_EQ(build_argument_list(entries, vars), (Args{"V", "plain", "x", "V", "kept"}));
  // A non-array argument list yields no arguments.
  EXPECT_TRUE(build_argument_list(nlohmann::json::object(), vars).empty());
}

TEST(ModuleOptions, RemovedOnlyUpToJava8) {
  Args options{"-Xmx1G", "--add-opens", "java.base/java.lang=ALL-UNNAMED", "--add-exports=a/b=c", "-p", "x:y",
               "--module-path=z", "-Dkeep", "--add-modules"};
  // On Java 8, each module option goes: the split forms take their value with them, the "=" forms
  // go alone, and a trailing --add-modules with no value also goes. -Xmx1G and -Dkeep stay.
  EXPECT_EQ(filter_module_jvm_args(options, 8), (Args{"-Xmx1G", "-Dkeep"}));
  // From Java 9 on, the list is returned unchanged.
  EXPECT_EQ(filter_module_jvm_args(options, 9), options);
  EXPECT_EQ(filter_module_jvm_args(options, 17), options);
}

TEST(ServerAddress, Parsing) {
  struct Case {
    const char* address;
    std::optional<std::uint16_t> port;
    std::string host;
    std::uint16_t expected_port;
  } cases[] = {
      {"play.example.net", std::nullopt, "play.example.net", 25565},
      {"play.example.net", 25570, "play.example.net", 25570},
      {"play.example.net:1234", 25570, "play.example.net", 1234},
      {"  host:+80 ", std::nullopt, "host", 80},
      {"host:65536", 7, "host:65536", 7},
      {"host:", std::nullopt, "host:", 25565},
      {":25565", std::nullopt, ":25565", 25565},
      {"[::1]:25565", std::nullopt, "[::1]:25565", 25565},
      {"::1", std::nullopt, ":", 1},
      {"host:abc", std::nullopt, "host:abc", 25565},
  };
  for (const Case& c : cases) {
    // A port written in the text wins over the configured one ("play.example.net:1234" gives
    // 1234). A leading '+' is accepted, and blanks are trimmed. An out-of-range, empty or
    // non-numeric suffix leaves the whole text as the host, with the configured port or 25565.
    // "::1" splits at the last ':' into ":" and 1.
    auto [host, port] = parse_server_address(c.address, c.port);
    EXPECT_EQ(host, c.host) << c.address;
    EXPECT_EQ(port, c.expected_port) << c.address;
  }
}

TEST(QuickPlay, FromTheGameVersion) {
  // 1.20 and later use quick play, and so does a 2.x version.
  for (const char* yes : {"1.20", "1.20.1", "1.21.4", "2.0", "1.x.20"}) EXPECT_TRUE(uses_quick_play(yes)) << yes;
  // Earlier 1.x versions do not use quick play. Neither do snapshot-style names, a single number
  // or an empty string.
  for (const char* no : {"1.19.4", "1.8.9", "23w14a", "1", "", "1.+-20"}) EXPECT_FALSE(uses_quick_play(no)) << no;
}

TEST(LaunchLogArguments, TokensMaskedWithoutQuoting) {
  // Traced: "--clientToken" masks the next argument even though it is "--accessToken", so the
  // following "x" is printed as is. "a b" is printed without quotes.
  EXPECT_EQ(format_launch_args_for_log({"a b", "--accessToken", "tok", "--clientToken", "--accessToken", "x"}),
            "a b --accessToken ???????? --clientToken ???????? x");
  // An empty list formats as an empty string.
  EXPECT_EQ(format_launch_args_for_log({}), "");
}

}  // namespace
}  // namespace pellux::minecraft
