// Adding one project to an instance: the version pick, the file name, the file written beside its
// place and renamed in, the checks that keep the folder unchanged, and pause and cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modrinth/content_install.hpp"
#include "modrinth/download_control.hpp"
#include "modrinth_fixture.hpp"
#include "support/held_folder_lock.hpp"

namespace pellux::modrinth {
namespace {

using testing::Answer;
using testing::ModrinthTest;
using testing::Reply;
namespace fs = std::filesystem;

records::VersionInfo version(std::string id, std::vector<std::string> games, std::vector<std::string> loaders,
                             std::size_t files = 1) {
  records::VersionInfo v{id, id, std::move(games), std::move(loaders), {}};
  for (std::size_t i = 0; i < files; ++i) v.files.push_back({"https://h/" + id, id + ".jar", false, 0, std::nullopt});
  return v;
}

// Cases traced against the list: for 1.20.1/mod/fabric, "exact-1.20" lacks 1.20.1 and "no-files"
// has no file, so "fabric-cap" wins, which shows the loader compare ignores case. The resourcepack
// and shader rows pick "forge", the first 1.20.1 version with a file, so loaders are not looked at
// for those types. A mod with "vanilla" finds nothing, even in the loader-less "none".
TEST(CompatibleVersion, FirstVersionFittingGameLoaderAndFiles) {
  const std::vector<records::VersionInfo> list = {
      version("exact-1.20", {"1.20"}, {"fabric"}),
      version("no-files", {"1.20.1"}, {"fabric"}, 0),
      version("forge", {"1.20.1"}, {"forge"}),
      version("fabric-cap", {"1.20.1"}, {"Fabric"}),
      version("fabric-later", {"1.20.1"}, {"fabric"}),
      version("none", {"1.20.1"}, {}),
  };
  struct Case {
    std::string game, type, loader;
    std::optional<std::string> expected;
  } cases[] = {
      {"1.20.1", "mod", "fabric", "fabric-cap"},
      {"1.20.1", "mod", "forge", "forge"},
      {"1.20", "mod", "fabric", "exact-1.20"},
      {"1.20.1", "mod", "vanilla", std::nullopt},
      {"1.20.1", "resourcepack", "vanilla", "forge"},
      {"1.20.1", "shader", "quilt", "forge"},
      {"1.20.2", "shader", "quilt", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = find_compatible_modrinth_version(list, c.game, c.type, c.loader);
    // Maps the found version to its id so a miss and a hit compare as one optional.
    EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected) << c.game << " " << c.type << " " << c.loader;
  }
}

// Only the last component after "/" or "\" is kept, trailing "." and separators are dropped and a
// "C:" drive prefix is removed; "..", "a/..", a bare separator or drive, empty input and an
// embedded NUL all yield no name.
TEST(ContentFileName, LastComponentOnly) {
  // The length argument keeps the NUL byte that a plain literal would end the string at.
  const std::pair<std::string, std::string> cases[] = {
      {"sodium.jar", "sodium.jar"},     {"sub/dir/x.jar", "x.jar"}, {"sub\\x.jar", "x.jar"},
      {"x.jar/.", "x.jar"},             {"x.jar//", "x.jar"},       {"C:x.jar", "x.jar"},
      {"..", ""},                       {"", ""},                   {"/", ""},
      {"C:", ""},                       {"a/..", ""},               {std::string("x\0.jar", 6), ""},
  };
  for (const auto& [input, expected] : cases) {
    auto name = content_file_name(input);
    EXPECT_EQ(name ? *name : "", expected) << input;
    // Every input expected to give no name must fail with this exact text rather than return an
    // empty name.
    if (expected.empty()) {
      EXPECT_EQ(name.ok() ? "" : name.error(), "Nom de fichier invalide") << input;
    }
  }
}

class ContentInstallTest : public ModrinthTest {
 protected:
  void SetUp() override {
    ModrinthTest::SetUp();
    instance_ = make_instance("1.20.1", records::LoaderType::Fabric);
  }

  // One fitting version whose primary file is served at /cdn/{name}.
  void serve_file(const std::string& project, const std::string& name, const std::string& bytes,
                  std::uint64_t size, const nlohmann::json& hashes = nullptr) {
    // The index file name carries a "sub/" directory so the tests can see that only its last
    // component is used on disk.
    nlohmann::json file = {{"url", server_.url("/cdn/" + name)}, {"filename", "sub/" + name}, {"primary", true},
                           {"size", size}};
    if (!hashes.is_null()) file["hashes"] = hashes;
    // "v2" comes first but lists only 1.20, so the 1.20.1 instance takes "v1"; there the
    // non-primary file at another host comes first and must be passed over for the primary one.
    nlohmann::json versions = nlohmann::json::array(
        {{{"id", "v2"}, {"name", "v2"}, {"game_versions", {"1.20"}}, {"loaders", {"fabric"}}, {"files", {file}}},
         {{"id", "v1"},
          {"name", "v1"},
          {"game_versions", {"1.20.1"}},
          {"loaders", {"fabric"}},
          {"files", {{{"url", "https://ailleurs/x.jar"}, {"filename", "x.jar"}, {"primary", false}, {"size", 0}}, file}}}});
    server_.route("GET", "/v2/project/" + project + "/version", Reply::json(versions));
    server_.route("GET", "/cdn/" + name, Reply::bytes(bytes));
  }

  // Runs one install and blocks until its callback has delivered the result.
  Result<records::ContentInstallResult> install(const std::string& project, const std::string& type = "mod") {
    Answer<records::ContentInstallResult> answer;
    install_modrinth_content(env(), project, type, instance_.id, answer.done());
    return answer.get();
  }

  // Installs `sodium` on a thread of its own; its download waits at the returned gate.
  std::shared_ptr<pellux::testing::Gate> install_held_at_download(Answer<records::ContentInstallResult>& answer) {
    auto gate = std::make_shared<pellux::testing::Gate>();
    // Routing the CDN path again replaces the plain route serve_file set, so the body only goes
    // out once the gate opens.
    server_.route("GET", "/cdn/sodium.jar", Reply::bytes("jar").with_gate(gate));
    // `answer` is captured by reference, so the caller must keep it alive until the run has
    // answered.
    in_background([this, &answer] { install_modrinth_content(env(), "sodium", "mod", instance_.id, answer.done()); });
    return gate;
  }

  fs::path mods() { return *storage::instance_game_dir(instance_.id) / "mods"; }
  // Sorted so comparisons do not depend on the order the directory is read in.
  std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  records::MinecraftInstance instance_;
};

TEST_F(ContentInstallTest, PrimaryFileOfTheFittingVersionLandsUnderItsLastName) {
  const std::string bytes = "jar bytes";
  // The digest matches the bytes, so the download passes its check.
  serve_file("sodium", "sodium.jar", bytes, bytes.size(), {{"sha1", testing::sha1_of(bytes)}});
  auto result = install("sodium");
  ASSERT_TRUE(result.ok()) << result.error();
  // The result names the file by its last component and the folder by its type, "mods" for a mod.
  EXPECT_EQ(records::to_compact(*result),
            R"({"instanceId":")" + instance_.id + R"(","filename":"sodium.jar","destination":"mods"})");
  EXPECT_EQ(testing::read_file(mods() / "sodium.jar"), bytes);
  // A single entry also proves no temporary download file is left beside the installed one.
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});
  // Progress names the file as the index spells it, "sub/sodium.jar", while the result and the
  // disk use "sodium.jar".
  EXPECT_EQ(events_.lines(), (std::vector<std::string>{"metadata 0/1 Recherche d'une version compatible…",
                                                       "files 0/1 Téléchargement de sub/sodium.jar…",
                                                       "done 1/1 sodium.jar ajouté à Survie"}));
  // Twice: the second replaces the first.
  EXPECT_TRUE(install("sodium").ok());
  // Still one entry: the second install overwrote the file in place.
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});
}

TEST_F(ContentInstallTest, MissingDestinationFolderIsCreated) {
  // The "shader" type lands in "shaderpacks"; removing it first shows the install creates the
  // folder.
  fs::remove_all(*storage::instance_game_dir(instance_.id) / "shaderpacks");
  // A declared size of 0 is not checked, so the three served bytes are accepted.
  serve_file("complementary", "shader.zip", "zip", 0);
  auto result = install("complementary", "shader");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->destination, "shaderpacks");
  EXPECT_EQ(testing::read_file(*storage::instance_game_dir(instance_.id) / "shaderpacks/shader.zip"), "zip");
}

// Each case must fail while the earlier "old" file stays the only entry, with its bytes unchanged.
TEST_F(ContentInstallTest, WrongSizeOrDigestLeavesTheFolderAsItWas) {
  testing::write_file(mods() / "sodium.jar", "old");
  const std::string bytes = "new jar";
  struct Case {
    std::uint64_t size;
    nlohmann::json hashes;
    std::string error;
  } cases[] = {
      {bytes.size() + 1, nullptr, "Le fichier téléchargé a une taille incorrecte"},
      {bytes.size(), {{"sha512", std::string(128, '0')}, {"sha1", testing::sha1_of(bytes)}},
       "SHA512 invalide sur un fichier Modrinth"},
      {0, {{"sha1", std::string(40, '0')}}, "SHA1 invalide sur un fichier Modrinth"},
  };
  for (const Case& c : cases) {
    serve_file("sodium", "sodium.jar", bytes, c.size, c.hashes);
    auto result = install("sodium");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});
    EXPECT_EQ(testing::read_file(mods() / "sodium.jar"), "old");
  }
}

// A body past its size is stopped on the way; a link at the temporary name is never written
// through (a hard link included).
TEST_F(ContentInstallTest, TheDownloadStopsPastItsSizeAndNeverWritesThroughALink) {
  testing::write_file(mods() / "sodium.jar", "old");
  serve_file("sodium", "sodium.jar", "", 10);
  // A 1 GiB chunked body, so no length is known up front and the stop has to come from counting
  // bytes against the declared 10.
  pellux::testing::Reply huge = pellux::testing::Reply::huge(1ull << 30).as_chunked();
  server_.route("GET", "/cdn/sodium.jar", huge);
  auto result = install("sodium");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Le fichier téléchargé a une taille incorrecte");
  // Under 64 MiB sent shows the transfer was cut short, not read to its end.
  EXPECT_LT(huge.sent->load(), 64u << 20);
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});

  const fs::path victim = *storage::instance_game_dir(instance_.id) / "victim.txt";
  testing::write_file(victim, "keep me");
  // The temporary name is the final name plus ".pellux-download"; a hard link there to a file
  // outside "mods" must not have its target written.
  fs::create_hard_link(victim, mods() / "sodium.jar.pellux-download");
  const std::string bytes = "new jar!!!";
  serve_file("sodium", "sodium.jar", bytes, bytes.size(), {{"sha1", testing::sha1_of(bytes)}});
  ASSERT_TRUE(install("sodium").ok());
  EXPECT_EQ(testing::read_file(mods() / "sodium.jar"), bytes);
  // The link's target keeps its bytes and the listing holds only the final file, so the link was
  // replaced, not written through.
  EXPECT_EQ(testing::read_file(victim), "keep me");
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});
}

TEST_F(ContentInstallTest, RefusalsAndTheirTexts) {
  // A refused type does not replace the current control.
  auto before = new_download_control();
  // "modpack" is not installable, and "Mod" is refused as well, so the type compare is
  // case-sensitive.
  for (std::string type : {"modpack", "Mod"}) {
    Answer<records::ContentInstallResult> answer;
    install_modrinth_content(env(), "x", type, instance_.id, answer.done());
    EXPECT_EQ(answer.get().error(), "Type de contenu non installable ici");
    // The type is checked before a new download control is made.
    EXPECT_EQ(current_download_control(), before);
  }
  Answer<records::ContentInstallResult> missing;
  install_modrinth_content(env(), "x", "mod", "absente", missing.done());
  EXPECT_EQ(missing.get().error(), "Instance introuvable.");
  // An unknown instance is reported only after the control has been replaced.
  EXPECT_NE(current_download_control(), before);

  // Each refusal below has its own project route, and each error text is checked exactly.
  server_.route("GET", "/v2/project/gone/version", Reply::status_only(404, "{}"));
  EXPECT_EQ(install("gone").error(), "HTTP 404 Not Found — " + server_.url("/v2/project/gone/version"));
  // A version missing its required fields fails decoding.
  server_.route("GET", "/v2/project/bad/version", Reply::json_text(R"([{"id":"a"}])"));
  EXPECT_EQ(install("bad").error(), "Versions Modrinth invalides: error decoding response body");
  // A file without "primary" also fails decoding, so that field is required.
  server_.route("GET", "/v2/project/noprimary/version",
                Reply::json_text(R"([{"id":"a","name":"a","files":[{"url":"https://h/x","filename":"x","size":0}]}])"));
  EXPECT_EQ(install("noprimary").error(), "Versions Modrinth invalides: error decoding response body");
  // No fitting version: the text gives the instance's game version and its loader in lower case.
  server_.route("GET", "/v2/project/vanilla/version", Reply::json_text(R"([{"id":"a","name":"a","game_versions":["1.20.1"],)"
                                                                        R"("loaders":["forge"],"files":[]}])"));
  EXPECT_EQ(install("vanilla").error(), "Aucune version compatible avec Minecraft 1.20.1 / fabric");
  server_.route("GET", "/v2/project/http/version",
                Reply::json_text(R"([{"id":"a","name":"a","game_versions":["1.20.1"],"loaders":["fabric"],)"
                                 R"("files":[{"url":"http://h/x.jar","filename":"x.jar","primary":true,"size":0}]}])"));
  // A plain-http download link is refused.
  EXPECT_EQ(install("http").error(), "URL de téléchargement invalide");
  server_.route("GET", "/v2/project/dots/version",
                Reply::json_text(R"([{"id":"a","name":"a","game_versions":["1.20.1"],"loaders":["fabric"],)"
                                 R"("files":[{"url":"https://h/x.jar","filename":"..","primary":true,"size":0}]}])"));
  EXPECT_EQ(install("dots").error(), "Nom de fichier invalide");
  // None of these refusals wrote anything into "mods".
  EXPECT_EQ(listing(mods()), std::vector<std::string>{});
}

TEST_F(ContentInstallTest, ProjectIdGoesOutAsOneEncodedSegment) {
  (void)install("../search");
  auto log = server_.log();
  // Only the versions lookup was sent; with no route for it the run stops there.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/v2/project/%2E%2E%2Fsearch/version");
}

TEST_F(ContentInstallTest, CancelDuringTheTransferWritesNothing) {
  serve_file("sodium", "sodium.jar", "jar", 3);
  Answer<records::ContentInstallResult> answer;
  auto latch = install_held_at_download(answer);
  // Waits until the run has reached the download, then cancels while the body is still held.
  ASSERT_TRUE(latch->wait_arrivals(1));
  current_download_control()->cancelled = true;
  latch->open();
  // The cancel is seen once the body is released, and nothing is moved into "mods".
  EXPECT_EQ(answer.get().error(), "Téléchargement annulé");
  EXPECT_EQ(listing(mods()), std::vector<std::string>{});
}

TEST_F(ContentInstallTest, PausedRunWaitsWithoutAThreadUntilResumedOrCancelled) {
  serve_file("sodium", "sodium.jar", "jar", 3);
  Answer<records::ContentInstallResult> answer;
  auto latch = install_held_at_download(answer);
  ASSERT_TRUE(latch->wait_arrivals(1));
  auto control = current_download_control();
  control->paused = true;
  latch->open();
  // The run parks at the gate after the transfer and hands its next look to the timer.
  for (int i = 0; i < 2000 && timer_.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(timer_.pending(), 1u);
  EXPECT_EQ(timer_.step(), 1u);  // still paused: one more look scheduled
  EXPECT_FALSE(answer.ready());
  // Once unpaused, the next timer step lets the run finish, with no new check scheduled.
  control->paused = false;
  EXPECT_EQ(timer_.step(), 1u);
  ASSERT_TRUE(answer.get().ok());
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});

  // Pause then cancel: the next look ends the run, nothing past the gate runs.
  Answer<records::ContentInstallResult> second;
  // Each install makes a new control, so the lines below fetch the current one again instead of
  // reusing `control`.
  auto paused = install_held_at_download(second);
  ASSERT_TRUE(paused->wait_arrivals(1));
  current_download_control()->paused = true;
  paused->open();
  for (int i = 0; i < 2000 && timer_.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Cancel is set before pause is cleared, so the single timer step sees the cancel.
  current_download_control()->cancelled = true;
  current_download_control()->paused = false;
  EXPECT_EQ(timer_.step(), 1u);
  EXPECT_EQ(second.get().error(), "Téléchargement annulé");
  // Only the first run's file remains; the cancelled run landed nothing.
  EXPECT_EQ(listing(mods()), std::vector<std::string>{"sodium.jar"});
}

// While the instance's profile syncs, nothing lands in its folders: refused before any request,
// and at the landing when the sync started during the download; the file lands once it ended.
TEST_F(ContentInstallTest, NothingLandsWhileTheInstanceSyncs) {
  const std::string syncing = "Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.";
  const fs::path game = *storage::instance_game_dir(instance_.id);
  // An existing resource pack whose bytes must survive every refused install.
  testing::write_file(game / "resourcepacks" / "faithful.zip", "old");
  const std::string bytes = "new zip";
  struct Case {
    const char* type;
    const char* folder;
  } cases[] = {{"resourcepack", "resourcepacks"}, {"shader", "shaderpacks"}, {"mod", "mods"}};
  for (const Case& c : cases) {
    serve_file("faithful", "faithful.zip", bytes, bytes.size(), {{"sha1", testing::sha1_of(bytes)}});
    const std::vector<std::string> before = listing(game / c.folder);
    {
      // Holding the lock on the instance folder stands for a profile sync in progress while the
      // install is tried.
      pellux::testing::HeldFolderLock sync(game.parent_path());
      auto refused = install("faithful", c.type);
      EXPECT_EQ(refused.ok() ? "installed" : refused.error(), syncing) << c.type;
    }
    // The refusal comes before any request, versions lookup included.
    EXPECT_TRUE(server_.log().empty()) << c.type;
    EXPECT_EQ(listing(game / c.folder), before) << c.type;
    EXPECT_EQ(testing::read_file(game / "resourcepacks" / "faithful.zip"), "old");
    // Clears the request log so the next type's check starts empty.
    server_.clear_log();
  }

  serve_file("sodium", "sodium.jar", "jar", 3);
  Answer<records::ContentInstallResult> answer;
  auto gate = install_held_at_download(answer);
  ASSERT_TRUE(gate->wait_arrivals(1));
  {
    // The lock is taken while the download is held, so the refusal happens at landing, after the
    // transfer.
    pellux::testing::HeldFolderLock sync(game.parent_path());
    gate->open();
    EXPECT_EQ(answer.get().error(), syncing);
  }
  EXPECT_EQ(listing(mods()), std::vector<std::string>{});

  // With the lock gone, the same install lands and replaces the old pack.
  auto landed = install("faithful", "resourcepack");
  ASSERT_TRUE(landed.ok()) << landed.error();
  EXPECT_EQ(testing::read_file(game / "resourcepacks" / "faithful.zip"), bytes);
}

}  // namespace
}  // namespace pellux::modrinth
