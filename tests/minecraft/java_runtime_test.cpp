// The Java runtime: the version file's requirement, probing executables, the search for any Java,
// and the choice between the configured Java, a runtime in place and a download.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "minecraft/java_runtime.hpp"
#include "records/codec.hpp"
#include "support/fixture_server.hpp"
#include "support/event_recorder.hpp"
#include "support/files.hpp"
#include "support/java_fixture.hpp"
#include "support/processes.hpp"
#include "support/temp_data_home.hpp"

namespace pellux::minecraft {
namespace {

namespace fs = std::filesystem;
using pellux::testing::EventRecorder;
using pellux::testing::FixtureServer;
using pellux::testing::JavaRuntimeFixture;
using pellux::testing::progress_payload;
using pellux::testing::write_fake_java;
using pellux::testing::write_script;


// Each case gives a version document, then the major and component expected from it. Only a whole,
// non-negative JSON number counts as the major. A string, a negative number, 17.0 or 1e1 falls
// back to 8 with jre-legacy, as does a missing or non-object javaVersion. 4294967313 is 2^32 + 17
// and is expected to read as 17. Without a component the name follows the major: 16 alpha, 17
// gamma, 21 delta, 25 epsilon, any other jre-legacy. A given component is kept as written, even
// when empty or belonging to another major.
TEST(RequiredJava, ReadsOnlyWholeNonNegativeMajorsAndDefaultsTheComponent) {
  struct Case {
    const char* version;
    std::uint32_t major;
    const char* component;
  } cases[] = {
      {R"({})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":21}})", 21, "java-runtime-delta"},
      {R"({"javaVersion":{"majorVersion":17}})", 17, "java-runtime-gamma"},
      {R"({"javaVersion":{"majorVersion":16}})", 16, "java-runtime-alpha"},
      {R"({"javaVersion":{"majorVersion":25}})", 25, "java-runtime-epsilon"},
      {R"({"javaVersion":{"majorVersion":18}})", 18, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":"17"}})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":-1}})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":17.0}})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":1e1}})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":4294967313}})", 17, "java-runtime-gamma"},
      {R"({"javaVersion":"21"})", 8, "jre-legacy"},
      {R"({"javaVersion":{"majorVersion":21,"component":""}})", 21, ""},
      {R"({"javaVersion":{"majorVersion":17,"component":"java-runtime-delta"}})", 17, "java-runtime-delta"},
  };
  for (const Case& c : cases) {
    // value() is safe here because every case in the table is well-formed JSON; only the
    // javaVersion content varies.
    auto need = required_java(records::parse_tree(c.version).value());
    EXPECT_EQ(need.major, c.major) << c.version;
    EXPECT_EQ(need.component, c.component) << c.version;
  }
}

using pellux::testing::process_ended;

// Gives each probe test its own temporary data home, with scripts placed under its bin folder.
class JavaProbe : public ::testing::Test {
 protected:
  fs::path bin() const { return home_.root() / "bin"; }
  testing::TempDataHome home_;
};

// The script's output decides the result. A quoted version string is taken first from standard
// error, then from standard output. An empty pair of quotes is skipped for the next one. With no
// quotes, the first line without its carriage return is taken whole. The major is the leading
// number, or the second one after "1.", so 1.8.0_392 gives 8 and +21 gives 21. A leading number
// too large for 32 bits gives 0. A script that prints nothing and exits 3 still counts as found,
// with an empty version.
TEST_F(JavaProbe, ReadsTheVersionFromEitherStream) {
  struct Case {
    const char* script;
    const char* version;
    std::uint32_t major;
  } cases[] = {
      {"echo 'openjdk version \"17.0.9\" 2023-10-17' >&2", "17.0.9", 17},
      {"echo 'java version \"1.8.0_392\"' >&2", "1.8.0_392", 8},
      {"echo 'openjdk version \"21-ea\" 2023-09-19' >&2", "21-ea", 21},
      {"echo 'openjdk version \"+21\"'", "+21", 21},
      // Standard error comes first when both name a version.
      {"echo 'version \"11.0.2\"'; echo 'version \"17.0.1\"' >&2", "17.0.1", 17},
      {"printf 'OpenJDK Runtime 17\\r\\nsecond line\\n' >&2", "OpenJDK Runtime 17", 0},
      {"echo 'version \"\" then version \"19.0.2\"' >&2", "19.0.2", 19},
      {"echo 'openjdk version \"99999999999.0\"' >&2", "99999999999.0", 0},
      {"printf 'abc\\377\\n' >&2", "abc\xEF\xBF\xBD", 0},
      {"exit 3", "", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file name, so no script rewrites one that was probed just before.
    const fs::path java = bin() / ("java" + std::to_string(n++));
    write_script(java, std::string(c.script) + "\n");
    auto found = probe_java_version(java.string());
    ASSERT_TRUE(found.ok()) << c.script << ": " << found.error();
    EXPECT_TRUE(found->found);
    EXPECT_EQ(found->path, java.string());
    EXPECT_EQ(found->version, c.version) << c.script;
    EXPECT_EQ(found->major, c.major) << c.script;
  }
  // A path with no file behind it is the only case here that makes the probe itself fail.
  EXPECT_FALSE(probe_java_version((bin() / "missing").string()).ok());
}

// The script starts a 30-second sleep in the background, records that child's pid and its own,
// then waits. Both processes must be gone once the probe gives up.
TEST_F(JavaProbe, AProgramThatNeverEndsFailsAtTheLimitWithNothingLeftRunning) {
  testing::write_script(bin() / "java", "sleep 30 & echo $! > '" + (home_.root() / "child").string() +
                                            "'; echo $$ > '" + (home_.root() / "self").string() + "'; wait\n");
  // The limit is cut to 300 ms so the test finishes long before the sleep would. It is reset right
  // after the call, before any assertion can return early and leave the short limit set for later
  // tests.
  seams::set_java_probe_time_limit(std::chrono::milliseconds(300));
  auto found = probe_java_version((bin() / "java").string());
  seams::reset_java_probe_time_limit();
  EXPECT_FALSE(found.ok());
  for (const char* name : {"child", "self"}) {
    std::ifstream in(home_.root() / name);
    // A pid stays 0 if the script never wrote its file, which the next assertion reports.
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0) << name;
    EXPECT_TRUE(process_ended(pid)) << name;
  }
}

// Three Java scripts answer with different versions: one on PATH, one under a JAVA_HOME, and one
// at a configured path whose name holds a space. A blank or whitespace-only configured path is
// skipped. A configured path that cannot run gives way to JAVA_HOME/bin/java, and then to PATH. A
// Java found on PATH is reported by its bare name, "java".
TEST_F(JavaProbe, DetectTriesTheConfiguredPathThenJavaHomeThenPath) {
  write_fake_java(bin() / "java", "openjdk version \"17.0.9\" 2023-10-17");
  write_fake_java(home_.root() / "jdk" / "bin" / "java", "openjdk version \"21.0.1\"");
  write_fake_java(home_.root() / "configured java", "java version \"1.8.0_392\"");
  // PATH holds only the bin folder, so the PATH search can find nothing but the script placed
  // there.
  testing::ScopedEnv path("PATH", bin().string());
  struct Case {
    std::string configured;
    std::optional<std::string> java_home;
    records::JavaDetection expected;
  } cases[] = {
      {"", std::nullopt, {true, "java", "17.0.9", 17}},
      {"  \t", std::nullopt, {true, "java", "17.0.9", 17}},
      {"", (home_.root() / "jdk").string(), {true, (home_.root() / "jdk/bin/java").string(), "21.0.1", 21}},
      {(home_.root() / "configured java").string(), (home_.root() / "jdk").string(),
       {true, (home_.root() / "configured java").string(), "1.8.0_392", 8}},
      // A configured path that does not run: the next candidate.
      {(home_.root() / "nothing").string(), std::nullopt, {true, "java", "17.0.9", 17}},
  };
  for (const Case& c : cases) {
    // A nullopt value removes JAVA_HOME for this case; the scope restores it afterward.
    testing::ScopedEnv java_home("JAVA_HOME", c.java_home);
    auto found = detect_java_runtimes(c.configured);
    EXPECT_EQ(records::to_compact(found), records::to_compact(c.expected)) << c.configured;
  }
  // With no JAVA_HOME and a PATH folder that does not exist, every candidate fails. The result is
  // found=false with empty fields and major 0.
  testing::ScopedEnv no_java_home("JAVA_HOME", std::nullopt);
  testing::ScopedEnv empty_path("PATH", (home_.root() / "empty").string());
  EXPECT_EQ(records::to_compact(detect_java_runtimes("")), R"({"found":false,"path":"","version":"","major":0})");
}

// Each test gets a data home, a fixture server holding the runtime index and manifests, and a
// recorder for the job's events.
class EnsureJava : public ::testing::Test {
 protected:
  fs::path runtimes() const { return home_.launcher_dir() / "runtimes"; }
  // Builds {"javaVersion":{"majorVersion":N}}, with a component key only when one is given.
  static nlohmann::json version_needing(int major, std::optional<std::string> component = std::nullopt) {
    nlohmann::json java = {{"majorVersion", major}};
    if (component) java["component"] = *component;
    return {{"javaVersion", java}};
  }
  // Counts only file-body requests under /runtime-files/, so the index and manifest fetches are
  // left out.
  std::size_t runtime_file_requests() const {
    std::size_t n = 0;
    for (const auto& r : server_.log()) n += r.path.starts_with("/runtime-files/");
    return n;
  }
  // Everything in the data folder outside runtimes/.
  std::set<std::string> outside_runtimes() const {
    // The error code keeps a folder that vanishes or cannot be read from throwing; iteration stops
    // instead.
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home_.root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      auto rel = fs::relative(it->path(), home_.root()).string();
      // The bin folder is left out because tests put their Java scripts there.
      if (!rel.starts_with("data/PelluxLauncher/runtimes") && !rel.starts_with("bin")) out.insert(rel);
    }
    return out;
  }

  testing::TempDataHome home_;
  FixtureServer server_;
  // Declared after server_ so that server_ is already constructed when the fixture receives it,
  // since members are built in declaration order.
  JavaRuntimeFixture fixture_{server_};
  EventRecorder log_;
  // Every job created here reports its progress to log_ under kProgressEvent.
  jobs::Job job() { return jobs::Job(log_.sink(), kProgressEvent); }
};

// A configured Java of the needed major is returned as it stands, with no event sent and no
// request made.
TEST_F(EnsureJava, AConfiguredJavaOfTheRightMajorIsUsedSilently) {
  write_fake_java(home_.root() / "bin" / "java", "openjdk version \"17.0.9\"");
  const std::string configured = (home_.root() / "bin" / "java").string();
  auto java = ensure_java_runtime(job(), version_needing(17), configured);
  ASSERT_TRUE(java.ok()) << java.error();
  EXPECT_EQ(java->path, configured);
  EXPECT_EQ(java->major, 17u);
  EXPECT_TRUE(log_.events().empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

// The configured Java is 8 but 17 is needed. One log event names both majors, and the gamma folder
// already holds a Java 17, which is returned without any download.
TEST_F(EnsureJava, AnotherMajorIsReportedOnceAndARuntimeInPlaceIsReused) {
  write_fake_java(home_.root() / "bin" / "java", "java version \"1.8.0_392\"");
  write_fake_java(runtimes() / "java-runtime-gamma" / "bin" / "java", "openjdk version \"17.0.9\"");
  auto java = ensure_java_runtime(job(), version_needing(17), (home_.root() / "bin" / "java").string());
  ASSERT_TRUE(java.ok()) << java.error();
  EXPECT_EQ(java->path, (runtimes() / "java-runtime-gamma" / "bin" / "java").string());
  auto events = log_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kLogEvent);
  EXPECT_EQ(events[0].payload, "[Pellux Launcher] Java configuré = 8, Minecraft demande Java 17. Téléchargement du "
                               "runtime Pellux adapté.\n");
  EXPECT_EQ(server_.request_count(), 0u);
}

// Java 21 is needed and the delta folder holds a Java 17. The whole folder, including stale-file,
// must go before the download, while the gamma folder beside it is left alone.
TEST_F(EnsureJava, DownloadsTheRuntimeWithItsModesAndOnlyInsideLinks) {
  fixture_.serve_runtime("java-runtime-delta");
  // A stale runtime of another major goes whole before the download.
  write_fake_java(runtimes() / "java-runtime-delta" / "bin" / "java", "openjdk version \"17.0.9\"");
  testing::write_script(runtimes() / "java-runtime-delta" / "stale-file", "");
  testing::write_script(runtimes() / "java-runtime-gamma" / "neighbour", "");

  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_TRUE(java.ok()) << java.error();
  const fs::path root = runtimes() / "java-runtime-delta";
  EXPECT_EQ(java->path, (root / "bin" / "java").string());
  EXPECT_EQ(java->version, "21.0.3");
  EXPECT_EQ(java->major, 21u);

  // The download reports a 0/1 start. A 25-file count is then reported at 10, 20 and the last
  // file, and the run ends with a 1/1 ready event.
  std::vector<nlohmann::json> expected = {
      progress_payload("java", 0, 1, "Téléchargement automatique de Java 21 pour Minecraft…"),
      progress_payload("java", 10, 25, "Java 21… 10/25"),
      progress_payload("java", 20, 25, "Java 21… 20/25"),
      progress_payload("java", 25, 25, "Java 21… 25/25"),
      progress_payload("java", 1, 1, "Java 21 prêt."),
  };
  auto events = log_.events();
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].name, kProgressEvent);
    EXPECT_EQ(events[i].payload, expected[i]) << i;
  }

  EXPECT_FALSE(fs::exists(root / "stale-file"));
  EXPECT_TRUE(fs::exists(runtimes() / "java-runtime-gamma" / "neighbour"));
  // The executable keeps mode 0755, and a plain library file gets no execute bit.
  struct stat st;
  ASSERT_EQ(::stat((root / "bin" / "java").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((root / "lib" / "file01.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  // Links whose targets stay inside the runtime are made as given, including one through "..".
  // Links pointing outside, or to an absolute path, are not created at all.
  EXPECT_TRUE(fs::is_symlink(root / "lib" / "inside-link"));
  EXPECT_EQ(fs::read_symlink(root / "lib" / "inside-link"), "file01.txt");
  EXPECT_EQ(fs::read_symlink(root / "legal" / "base-link"), "../lib/file02.txt");
  std::ifstream through(root / "legal" / "base-link");
  std::string content;
  std::getline(through, content);
  EXPECT_EQ(content, "content lib/file02.txt");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "lib" / "outside-link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "lib" / "absolute-link")));
  // Only the runtimes folder and its parents appear, so nothing was written elsewhere in the data
  // home.
  EXPECT_EQ(outside_runtimes(), (std::set<std::string>{"data", "data/PelluxLauncher"}));
  EXPECT_EQ(runtime_file_requests(), 25u);

  // Again: the runtime in place answers; nothing is fetched.
  server_.clear_log();
  // The second run finds Java 21 in place and fetches nothing, not even the manifest.
  auto again = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(server_.request_count(), 0u);
}

// Keys that name one file ("./lib/file01.txt", "././lib/file01.txt", ...) with other bodies cost
// no request: the place is fetched once, from its last key in key order.
TEST_F(EnsureJava, KeysNamingOneFileFetchItOnce) {
  // Keys built below carry 1 to 100 leading "./" and alternate between body x and body y, with
  // valid digests. Every key names lib/file01.txt. In key order, "./" (0x2E) sorts before "l"
  // (0x6C), so the fixture's own lib/file01.txt key comes last and its body is the one written.
  const std::string x = "body x", y = "body y";
  server_.route("GET", "/runtime-files/x", testing::Reply::bytes(x));
  server_.route("GET", "/runtime-files/y", testing::Reply::bytes(y));
  nlohmann::json extra = nlohmann::json::object();
  std::string prefix;
  for (int i = 0; i < 100; ++i) {
    prefix += "./";
    const std::string& body = i % 2 == 0 ? x : y;
    extra[prefix + "lib/file01.txt"] = {
        {"type", "file"},
        {"downloads",
         {{"raw", {{"url", server_.url(i % 2 == 0 ? "/runtime-files/x" : "/runtime-files/y")},
                   {"sha1", util::digest_hex(util::DigestKind::Sha1, body)}}}}}};
  }
  fixture_.serve_runtime("java-runtime-delta", extra);
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_TRUE(java.ok()) << java.error();
  // Still 25 requests: the 100 extra keys added none.
  EXPECT_EQ(runtime_file_requests(), 25u);
  EXPECT_EQ(server_.count("/runtime-files/x") + server_.count("/runtime-files/y"), 0u);
  EXPECT_EQ(testing::read_file(runtimes() / "java-runtime-delta" / "lib" / "file01.txt"), "content lib/file01.txt");
}

// A runtime file whose manifest gives its size stops a longer body there and is refused, nothing
// of it kept.
TEST_F(EnsureJava, AFileStopsPastItsManifestSize) {
  // A 256 MiB chunked body is served for a file whose manifest gives size 1 and a digest that
  // cannot match. sent counts the bytes the server actually wrote.
  testing::Reply huge = testing::Reply::huge(256ull * 1024 * 1024).as_chunked();
  auto sent = huge.sent;
  server_.route("GET", "/runtime-files/big", huge);
  fixture_.serve_runtime(
      "java-runtime-delta",
      {{"lib/big.bin",
        {{"type", "file"},
         {"downloads", {{"raw", {{"url", server_.url("/runtime-files/big")}, {"sha1", std::string(40, 'a')}, {"size", 1}}}}}}}});
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_FALSE(java.ok());
  const fs::path big = runtimes() / "java-runtime-delta" / "lib" / "big.bin";
  EXPECT_EQ(java.error(), "SHA1 invalide: " + big.string());
  // Less than 64 MiB sent shows the transfer stopped near the stated size instead of reading the
  // whole body.
  EXPECT_LT(sent->load(), 64ull * 1024 * 1024);
  EXPECT_FALSE(fs::exists(big));
}

// An empty component, "..", one containing "/", or one missing from the index is refused with the
// "indisponible" text. minecraft-java-exe reaches the empty-offer case and gets the "Aucun
// runtime" text. With "..", the runtime folder would resolve to runtimes/../bin/java, which is the
// launcher_dir/bin/java placed here; that file must be neither used nor removed.
TEST_F(EnsureJava, BadComponentsAndEmptyOffersFailBeforeAnyFolderIsUsed) {
  struct Case {
    std::string component;
    std::string error;
  } cases[] = {
      {"", "Runtime Java 21 () indisponible pour linux."},
      {"..", "Runtime Java 21 (..) indisponible pour linux."},
      {"a/b", "Runtime Java 21 (a/b) indisponible pour linux."},
      {"no-such-component", "Runtime Java 21 (no-such-component) indisponible pour linux."},
      {"minecraft-java-exe", "Aucun runtime Java 21 disponible pour linux."},
  };
  // A runtime two levels above a climbing component's executable must survive.
  write_fake_java(home_.launcher_dir() / "bin" / "java", "openjdk version \"17\"");
  for (const Case& c : cases) {
    auto java = ensure_java_runtime(job(), version_needing(21, c.component), "");
    ASSERT_FALSE(java.ok()) << c.component;
    EXPECT_EQ(java.error(), c.error);
  }
  // No case creates the runtimes folder, so every refusal happens before any folder is touched.
  EXPECT_FALSE(fs::exists(runtimes()));
  EXPECT_TRUE(fs::exists(home_.launcher_dir() / "bin" / "java"));
}

// A "../escape" key is refused by name before any file is fetched or any directory is made.
TEST_F(EnsureJava, ManifestKeysAreCheckedBeforeAnyTransfer) {
  fixture_.serve_runtime("java-runtime-delta", {{"../escape", {{"type", "directory"}}}});
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_FALSE(java.ok());
  EXPECT_EQ(java.error(), "Chemin dangereux interdit: ../escape");
  EXPECT_EQ(runtime_file_requests(), 0u);
  EXPECT_FALSE(fs::exists(runtimes() / "escape"));
  EXPECT_FALSE(fs::exists(runtimes() / "java-runtime-delta" / "bin"));
}

// The delta folder's lib entry is a link to a folder outside. The run fails on "lib", nothing is
// fetched, and the outside folder stays empty.
TEST_F(EnsureJava, NothingIsWrittenThroughALinkInTheRuntimeFolder) {
  fixture_.serve_runtime("java-runtime-delta");
  const fs::path elsewhere = home_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(runtimes() / "java-runtime-delta");
  fs::create_directory_symlink(elsewhere, runtimes() / "java-runtime-delta" / "lib");
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_FALSE(java.ok());
  EXPECT_EQ(java.error(), "Chemin dangereux interdit: lib");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(runtime_file_requests(), 0u);
}

// Each link alone reads as inside, but the second one's folder would be made through the first.
TEST_F(EnsureJava, NoLinkIsMadeThroughALinkMadeBeforeIt) {
  // Checked on its own, esc resolves from q/r/up/y/z up five levels to the runtime root's
  // settings.json. But q/r/up is a link to x, so the real folder is x/y/z. Five levels up from
  // there lands two levels above the runtime root, outside it. The first link must be made and the
  // second refused.
  fixture_.serve_runtime("java-runtime-delta",
                         {{"x", {{"type", "directory"}}},
                          {"q/r/up", {{"type", "link"}, {"target", "../../x"}}},
                          {"q/r/up/y/z/esc", {{"type", "link"}, {"target", "../../../../../settings.json"}}}});
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_FALSE(java.ok());
  EXPECT_EQ(java.error(), "Chemin dangereux interdit: q/r/up/y/z/esc");
  const fs::path root = runtimes() / "java-runtime-delta";
  EXPECT_EQ(fs::read_symlink(root / "q/r/up"), "../../x");
  EXPECT_TRUE(fs::is_empty(root / "x"));  // nothing was made through the first link
  // Both sides are made canonical so a temporary home behind a link does not skew the comparison.
  // The trailing "/" keeps a sibling folder with the same prefix from passing.
  const fs::path real_root = fs::canonical(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_symlink()) continue;
    const fs::path resolved = fs::weakly_canonical(entry.path());
    EXPECT_TRUE(resolved.string().starts_with(real_root.string() + "/")) << entry.path() << " -> " << resolved;
  }
  EXPECT_EQ(outside_runtimes(), (std::set<std::string>{"data", "data/PelluxLauncher"}));
}

// Each case replaces the served manifest. A non-object files value, an entry without a raw
// download, and a raw download without a url each get their own text. An empty files object
// downloads nothing and then fails the final probe.
TEST_F(EnsureJava, ManifestFaultsHaveTheirTexts) {
  struct Case {
    nlohmann::json manifest;
    std::string error;
  } cases[] = {
      {{{"files", "none"}}, "Manifest Java sans fichiers"},
      {{{"files", {{"bin/java", {{"type", "file"}}}}}}, "Entrée Java sans téléchargement raw"},
      {{{"files", {{"bin/java", {{"type", "file"}, {"downloads", {{"raw", {{"sha1", "x"}}}}}}}}}}, "URL Java absente"},
      // Nothing to download and no java: the final probe fails.
      {{{"files", nlohmann::json::object()}}, "Java 21 a été téléchargé mais java.exe est introuvable."},
  };
  for (const Case& c : cases) {
    server_.route("GET", "/runtime/java-runtime-delta.json", testing::Reply::json(c.manifest));
    auto java = ensure_java_runtime(job(), version_needing(21), "");
    ASSERT_FALSE(java.ok()) << c.manifest.dump();
    EXPECT_EQ(java.error(), c.error);
  }
  // A url that is a number, not a string, makes the index entry itself invalid.
  fixture_.index()["linux"]["java-runtime-delta"][0]["manifest"] = {{"url", 3}};
  auto java = ensure_java_runtime(job(), version_needing(21), "");
  ASSERT_FALSE(java.ok());
  EXPECT_EQ(java.error(), "Manifest du runtime Java invalide");
}

}  // namespace
}  // namespace pellux::minecraft
