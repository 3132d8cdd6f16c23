// Version files: rules on this Linux host, Maven paths, the loader-profile merge, reading stored
// version files and unpacking natives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "minecraft/natives.hpp"
#include "minecraft/version_profile.hpp"
#include "support/files.hpp"
#include "support/real_fixtures.hpp"
#include "support/temp_data_home.hpp"
#include "support/zip_fixture.hpp"

namespace pellux::minecraft {
namespace {

using pellux::testing::read_file;
using pellux::testing::real_fixture;
namespace fs = std::filesystem;

// Turns a JSON literal into a tree for the rule, classifier and merge cases; each literal used
// here is valid JSON.
nlohmann::json tree(const char* text) { return records::parse_tree(text).value(); }

// Holds rules as JSON text, with "" meaning there is no rules member, and the answer expected on
// this host.
struct RulesCase {
  const char* rules;  // JSON, or "" for none
  bool allowed;
};

TEST(RulesAllow, DecidesOnThisLinuxHost) {
  // With no rules array the answer is allow. Otherwise it starts as disallow, and each applying
  // rule in order sets it to its action, so the last one that applies wins. Any action other than
  // exactly "allow" counts as disallow. The os name must equal "linux". The arch is a pattern
  // searched in this host's arch (x86_64 expected), so "x86" matches and "^x86$" does not. A
  // feature required true never holds here; one required false does.
  const RulesCase cases[] = {
      {"", true},
      {"[]", true},
      {R"({"action":"disallow"})", true},  // not an array: no rules
      {R"([{"action":"allow"}])", true},
      {R"([{"action":"allow","os":{"name":"linux"}}])", true},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false},
      {R"([{"action":"allow","os":{"name":"Linux"}}])", false},
      {R"([{"action":"allow","os":{"name":5}}])", true},  // a non-text name sets no condition
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", false},
      {R"([{"action":"disallow","os":{"name":"linux"}},{"action":"allow"}])", true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
      {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", true},
      {R"([{"action":"allow"},{"action":"disallow","features":{"x":true}}])", true},
      {R"([{"os":{"name":"linux"}}])", false},  // applies without an action
      {R"([{"action":"Allow"}])", false},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", true},
      {R"([{"action":"allow","os":{"arch":"^x86$"}}])", false},
      {R"([{"action":"allow","os":{"arch":"x86_64"}}])", true},
      {R"([{"action":"allow","os":{"arch":"arm64"}}])", false},
      {R"([{"action":"allow","os":{"arch":"("}}])", false},  // does not compile
      {R"([{"action":"allow","os":{"name":"linux","arch":"arm64"}}])", false},
      {R"([{"action":"allow","os":{"version":"^10\\."}}])", true},  // versions are not consulted
  };
  for (const RulesCase& c : cases) {
    // An empty case text becomes a null tree, the same as a library with no rules member.
    nlohmann::json rules = *c.rules ? tree(c.rules) : nlohmann::json();
    EXPECT_EQ(rules_allow(rules), c.allowed) << c.rules;
  }
}

// Patterns come from the network: a hostile one is decided without exhausting the stack or time.
TEST(RulesAllow, HostileArchPatterns) {
  // Each nested-group pattern is 60 KB. The balanced one still gives the normal answer, while the
  // unbalanced one does not compile and so disallows.
  const struct {
    std::string arch;
    bool allowed;
  } cases[] = {
      {std::string(30000, '(') + "x86" + std::string(30000, ')'), true},  // 60 KB of groups
      {std::string(30000, '(') + "x86", false},  // unbalanced: does not compile
      {std::string(30000, '(') + "arm64" + std::string(30000, ')'), false},
      {"(a|x)(8|b)6_64$", true},
  };
  for (const auto& c : cases) {
    nlohmann::json rules = nlohmann::json::array({{{"action", "allow"}, {"os", {{"arch", c.arch}}}}});
    // Only the first 40 characters of the pattern go into a failure message, which keeps the
    // output short.
    EXPECT_EQ(rules_allow(rules), c.allowed) << c.arch.substr(0, 40);
  }
}

TEST(RulesAllow, KeepsLinuxLibrariesOfTheRealVersionFiles) {
  // Library names whose rules apply here, per real file: Linux natives and common jars, never the
  // Windows or macOS ones.
  nlohmann::json v1201 = real_fixture("mojang-version-1.20.1.json");
  // Counts every allowed library of the 1.20.1 file, so the total can be checked against the
  // file's makeup.
  std::size_t kept = 0;
  for (const auto& library : v1201["libraries"]) {
    const std::string name = library["name"];
    bool allowed = rules_allow(library.value("rules", nlohmann::json()));
    kept += allowed ? 1 : 0;
    if (name.ends_with(":natives-linux")) {
      EXPECT_TRUE(allowed) << name;
    }
    if (name.find(":natives-windows") != std::string::npos || name.find(":natives-macos") != std::string::npos) {
      EXPECT_FALSE(allowed) << name;
    }
  }
  // 88 libraries in the file, minus the bridge, 21 Windows natives and 14 macOS natives, leaves 52
  // allowed here.
  EXPECT_EQ(kept, 88u - 1 - 21 - 14);  // minus java-objc-bridge, 21 Windows and 14 macOS natives

  nlohmann::json v189 = real_fixture("mojang-version-1.8.9.json");
  for (const auto& library : v189["libraries"]) {
    const std::string name = library["name"];
    bool allowed = rules_allow(library.value("rules", nlohmann::json()));
    // In the 1.8.9 file, only these two twitch libraries and the 2.9.2-nightly ones are refused on
    // this host; every other library must pass.
    if (name == "tv.twitch:twitch-platform:6.5" || name == "tv.twitch:twitch-external-platform:4.5" ||
        name.find("2.9.2-nightly") != std::string::npos) {
      EXPECT_FALSE(allowed) << name;
    } else {
      EXPECT_TRUE(allowed) << name;
    }
  }
}

TEST(NativesClassifier, ReadsTheLinuxKey) {
  // The classifier is the value of natives.linux, and other platforms' keys are ignored.
  EXPECT_EQ(natives_classifier(tree(R"({"natives":{"linux":"natives-linux","windows":"natives-windows"}})")),
            "natives-linux");
  // Every ${arch} is replaced with 64, not only the first.
  EXPECT_EQ(natives_classifier(tree(R"({"natives":{"linux":"natives-${arch}-${arch}"}})")), "natives-64-64");
  // A missing linux key, a non-text value or no natives member at all gives nullopt.
  EXPECT_EQ(natives_classifier(tree(R"({"natives":{"windows":"natives-windows-${arch}"}})")), std::nullopt);
  EXPECT_EQ(natives_classifier(tree(R"({"natives":{"linux":5}})")), std::nullopt);
  EXPECT_EQ(natives_classifier(tree(R"({"name":"a:b:c"})")), std::nullopt);
}

TEST(MavenCoordinate, GivesTheJarPath) {
  // Dots in the group become folders, followed by artifact and version folders, and the file is
  // named artifact-version, plus -classifier when there is one, with .jar. A fifth piece is
  // ignored, '@' is kept as plain text, and an empty version still gives a path. Fewer than three
  // pieces gives nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"group.sub:art:1.0", "group/sub/art/1.0/art-1.0.jar"},
      {"group.sub:art:1.0:natives", "group/sub/art/1.0/art-1.0-natives.jar"},
      {"a:b:c:d:ignored", "a/b/c/b-c-d.jar"},
      {"g:a:1.0@zip", "g/a/1.0@zip/a-1.0@zip.jar"},
      {"a:b:", "a/b//b-.jar"},
      {"group:art", std::nullopt},
      {"nothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [coordinate, path] : cases) EXPECT_EQ(maven_coordinate_to_path(coordinate), path) << coordinate;
}

// Cross-checks the computed path against every artifact path in three real files, including one
// loader profile.
TEST(MavenCoordinate, MatchesEveryArtifactPathOfRealFiles) {
  for (const char* file : {"mojang-version-1.20.1.json", "mojang-version-1.12.2.json",
                           "forge-1.20.1-47.4.10-version.json"}) {
    std::size_t checked = 0;
    const nlohmann::json version = real_fixture(file);
    for (const auto& library : version["libraries"]) {
      // Libraries without downloads.artifact have no path to compare, so they are skipped.
      if (!library.contains("downloads") || !library["downloads"].contains("artifact")) continue;
      EXPECT_EQ(maven_coordinate_to_path(library["name"].get<std::string>()),
                library["downloads"]["artifact"]["path"].get<std::string>())
          << file;
      ++checked;
    }
    // More than 20 checks per file shows the loop really compared paths and was not skipped for
    // every library.
    EXPECT_GT(checked, 20u) << file;
  }
}

TEST(MergeInherited, LaysTheRealForgeProfileOverItsGameVersion) {
  nlohmann::json parent = real_fixture("mojang-version-1.20.1.json");
  nlohmann::json child = real_fixture("forge-1.20.1-47.4.10-version.json");
  // The child's members replace the parent's and the parent's fill the gaps. Libraries are the
  // parent's followed by the child's, and jvm and game arguments are each joined with the parent's
  // first.
  nlohmann::json merged = merge_inherited_version_json(parent, child);

  // id and mainClass come from the child, and the child's inheritsFrom stays in the result.
  EXPECT_EQ(merged["id"], child["id"]);
  EXPECT_EQ(merged["mainClass"], child["mainClass"]);
  EXPECT_EQ(merged["inheritsFrom"], "1.20.1");
  EXPECT_EQ(merged["assetIndex"], parent["assetIndex"]);
  EXPECT_EQ(merged["downloads"], parent["downloads"]);
  ASSERT_EQ(merged["libraries"].size(), parent["libraries"].size() + child["libraries"].size());
  EXPECT_EQ(merged["libraries"].front(), parent["libraries"].front());
  EXPECT_EQ(merged["libraries"].back(), child["libraries"].back());
  EXPECT_EQ(merged["libraries"][parent["libraries"].size()], child["libraries"].front());
  // The rebuilt arguments object holds only jvm and game.
  ASSERT_EQ(merged["arguments"].size(), 2u);
  nlohmann::json jvm = parent["arguments"]["jvm"];
  for (const auto& a : child["arguments"]["jvm"]) jvm.push_back(a);
  nlohmann::json game = parent["arguments"]["game"];
  for (const auto& a : child["arguments"]["game"]) game.push_back(a);
  EXPECT_EQ(merged["arguments"]["jvm"], jvm);
  EXPECT_EQ(merged["arguments"]["game"], game);
  // The inputs are untouched.
  EXPECT_EQ(parent, real_fixture("mojang-version-1.20.1.json"));
}

TEST(MergeInherited, Cases) {
  struct Case {
    const char* parent;
    const char* child;
    const char* merged;
  };
  // The first case keeps both copies of library x, so the merge does not remove duplicates.
  // libraries and arguments are always rebuilt into the result, even when both sides lack them.
  const Case cases[] = {
      // Both use minecraftArguments: an empty `arguments` still appears; the child's text wins.
      {R"({"id":"1.12.2","minecraftArguments":"a","libraries":[{"name":"x"}]})",
       R"({"id":"forge","minecraftArguments":"b","libraries":[{"name":"x"}]})",
       R"({"id":"forge","minecraftArguments":"b","libraries":[{"name":"x"},{"name":"x"}],
           "arguments":{"jvm":[],"game":[]}})"},
      // Extra members of `arguments` are dropped; a non-array side counts as empty.
      {R"({"arguments":{"jvm":["-a"],"game":"oops","extra":[1]},"libraries":"no"})",
       R"({"arguments":{"game":["--b"],"other":true}})",
       R"({"arguments":{"jvm":["-a"],"game":["--b"]},"libraries":[]})"},
      // The child's asset index wins; without one the parent's stays.
      {R"({"assets":"5","assetIndex":{"id":"5"}})", R"({"assets":"legacy"})",
       R"({"assets":"legacy","assetIndex":{"id":"5"},"libraries":[],"arguments":{"jvm":[],"game":[]}})"},
      // A child that is not an object adds nothing but the rebuilt members.
      {R"({"id":"p"})", R"([1,2])", R"({"id":"p","libraries":[],"arguments":{"jvm":[],"game":[]}})"},
      // A parent that is not an object comes back as it is.
      {R"([1])", R"({"id":"c"})", R"([1])"},
      {R"(null)", R"({"id":"c"})", R"(null)"},
  };
  for (const Case& c : cases) {
    // The expected text is parsed too, so the comparison is between trees and the order of members
    // in the text does not matter.
    EXPECT_EQ(merge_inherited_version_json(tree(c.parent), tree(c.child)), tree(c.merged)) << c.parent;
  }
}

// Stores version files where read_version_json looks for a name: versions/<name>/<name>.json under
// the launcher's game folder in a temporary home.
class StoredVersions : public ::testing::Test {
 protected:
  fs::path versions() const { return home_.launcher_dir() / "minecraft" / "versions"; }
  void store(const std::string& name, const std::string& content) {
    fs::create_directories(versions() / name);
    // Binary mode writes the bytes exactly, which the Latin-1 case needs.
    std::ofstream(versions() / name / (name + ".json"), std::ios::binary) << content;
  }
  pellux::testing::TempDataHome home_;
};

TEST_F(StoredVersions, ReadVersionJsonReadsAnyValueAndReportsFailures) {
  // game_dir resolves to the minecraft folder under the temporary home's launcher dir.
  EXPECT_EQ(game_dir().value(), home_.launcher_dir() / "minecraft");
  store("1.20.1", pellux::testing::real_fixture_text("mojang-version-1.20.1.json"));
  EXPECT_EQ(read_version_json("1.20.1").value(), real_fixture("mojang-version-1.20.1.json"));
  store("list", "[1, 2]");
  // A file whose root is an array is returned as it is; the root is not required to be an object.
  EXPECT_EQ(read_version_json("list").value(), tree("[1,2]"));

  // Failures come back as text in the reader's own form: the OS message with its code, or the
  // parser's message with line and column.
  EXPECT_EQ(read_version_json("missing").error(), "No such file or directory (os error 2)");
  store("bad", "{\"id\": 1,}");
  EXPECT_EQ(read_version_json("bad").error(), "trailing comma at line 1 column 10");
  // \xe9 stands alone here, which is not valid UTF-8, so decoding fails before any JSON parsing.
  store("latin1", "{\"id\": \"caf\xe9\"}");
  EXPECT_EQ(read_version_json("latin1").error(), "stream did not contain valid UTF-8");
}

// Gives each test a jar path and an output folder inside one temporary root, so escape checks can
// look just outside the output.
class Natives : public ::testing::Test {
 protected:
  fs::path jar() const { return dir_.root() / "natives.jar"; }
  fs::path out() const { return dir_.root() / "natives"; }
  pellux::testing::TempDataHome dir_;
};

TEST_F(Natives, WritesEntriesKeepingFoldersAndSkipsMetaInf) {
  // Only entries under the exact upper-case META-INF are skipped, at any depth, while a lower-case
  // meta-inf is kept. Backslashes act as folder separators, a leading ./ is dropped, and a folder
  // entry on its own creates nothing.
  pellux::testing::make_zip(jar(), {{"META-INF/MANIFEST.MF", "m"},
                                    {"META-INF/sub/x.sha1", "s"},
                                    {"meta-inf/kept.txt", "kept"},
                                    {"liblwjgl.so", "lwjgl"},
                                    {"linux/x64/libglfw.so", "glfw"},
                                    {"win\\lib.dll", "dll"},
                                    {"./dot.so", "dot"},
                                    {"folder/", ""}});
  fs::create_directories(out());
  // The older, longer file must be replaced whole; reading exactly "lwjgl" shows that no tail of
  // the old content remains.
  std::ofstream(out() / "liblwjgl.so") << "an older, longer file";
  ASSERT_TRUE(extract_natives(jar(), out()).ok());
  EXPECT_FALSE(fs::exists(out() / "META-INF"));
  EXPECT_EQ(read_file(out() / "meta-inf" / "kept.txt"), "kept");
  EXPECT_EQ(read_file(out() / "liblwjgl.so"), "lwjgl");
  EXPECT_EQ(read_file(out() / "linux" / "x64" / "libglfw.so"), "glfw");
  EXPECT_EQ(read_file(out() / "win" / "lib.dll"), "dll");
  EXPECT_EQ(read_file(out() / "dot.so"), "dot");
  EXPECT_FALSE(fs::exists(out() / "folder"));
}

TEST_F(Natives, ClimbingEntryStopsAfterEarlierOnesAreWritten) {
  // Entries are written in order. a.so is already out when the climbing entry stops the run, c.so
  // never is, and nothing lands outside the output folder.
  pellux::testing::make_zip(jar(), {{"a.so", "a"}, {"b/../../escape.so", "x"}, {"c.so", "c"}});
  auto st = extract_natives(jar(), out());
  EXPECT_EQ(st.error(), "Chemin dangereux interdit: b/../../escape.so");
  EXPECT_EQ(read_file(out() / "a.so"), "a");
  EXPECT_FALSE(fs::exists(out() / "c.so"));
  EXPECT_FALSE(fs::exists(dir_.root() / "escape.so"));

  // A drive-letter path is reported as absolute, with its backslashes shown as slashes. A leading
  // slash is reported with the dangerous-path message instead.
  pellux::testing::make_zip(jar(), {{"C:\\Windows\\x.dll", "x"}});
  EXPECT_EQ(extract_natives(jar(), out()).error(), "Chemin absolu interdit: C:/Windows/x.dll");
  pellux::testing::make_zip(jar(), {{"/etc/x.so", "x"}});
  EXPECT_EQ(extract_natives(jar(), out()).error(), "Chemin dangereux interdit: /etc/x.so");
}

TEST_F(Natives, MissingJarAndNonZipFail) {
  // A missing jar's error is prefixed with its path, followed by the OS message.
  EXPECT_EQ(extract_natives(jar(), out()).error(),
            "Native absent " + jar().string() + ": No such file or directory (os error 2)");
  // A text file with the jar's name fails with the zip reader's message.
  std::ofstream(jar()) << "not a zip";
  auto st = extract_natives(jar(), out());
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Not a zip archive");
}

}  // namespace
}  // namespace pellux::minecraft
