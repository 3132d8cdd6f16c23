// Modpack install: the version pick, the real index applied with its pack files and overrides, and
// every refusal with what it leaves behind.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/emit.hpp"
#include "app/task_pool.hpp"
#include "modrinth/download_control.hpp"
#include "pack_fixture.hpp"
#include "records/codec.hpp"
#include "storage/instance_store.hpp"
#include "support/exit_during_transfer.hpp"
#include "support/peak_memory.hpp"
#include "util/handles.hpp"

namespace pellux::modrinth {
namespace {

using testing::Answer;
using testing::ModpackTest;
using testing::Reply;
using testing::ZipEntry;
namespace fs = std::filesystem;

// A version with one non-primary file named `file`, for testing the filters and the archive-name
// check.
records::VersionInfo pack_version(std::vector<std::string> games, std::vector<std::string> loaders, std::string file) {
  return {"id", "name", std::move(games), std::move(loaders), {{"https://h/" + file, file, false, 0, std::nullopt}}};
}

// Traced cases: the ".mrpack" suffix is case-sensitive, a game filter must equal a listed version
// exactly, and an empty string is a filter that matches nothing, unlike no filter. The loader
// filter ignores case.
TEST(ModpackVersionPick, FiltersAndTheMrpackFile) {
  struct Case {
    std::optional<std::string> version, loader;
    records::VersionInfo info;
    bool expected;
  } cases[] = {
      {std::nullopt, std::nullopt, pack_version({}, {}, "a.mrpack"), true},
      {std::nullopt, std::nullopt, pack_version({}, {}, "a.MRPACK"), false},
      {"1.20.1", std::nullopt, pack_version({"1.20.1"}, {}, "a.mrpack"), true},
      {"1.20", std::nullopt, pack_version({"1.20.1"}, {}, "a.mrpack"), false},
      {"", std::nullopt, pack_version({"1.20.1"}, {}, "a.mrpack"), false},
      {std::nullopt, "FABRIC", pack_version({}, {"fabric"}, "a.mrpack"), true},
      {std::nullopt, "quilt", pack_version({}, {"fabric"}, "a.mrpack"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modpack_version_matches(c.version, c.loader, c.info), c.expected)
        << c.version.value_or("-") << " " << c.loader.value_or("-") << " " << c.info.files[0].filename;
  }
  // Only the first file ending in ".mrpack" is returned: the non-primary "a.mrpack" beats the
  // later primary "b.mrpack", so list order counts, not the primary flag.
  std::vector<records::VersionFile> files = {{"u1", "x.zip", true, 0, {}}, {"u2", "a.mrpack", false, 0, {}},
                                             {"u3", "b.mrpack", true, 0, {}}};
  ASSERT_NE(find_mrpack_file(files), nullptr);
  EXPECT_EQ(find_mrpack_file(files)->url, "u2");
}

TEST_F(ModpackTest, RealIndexInstallsPackFilesThenOverrides) {
  // The icon's content type carries a parameter; the stored icon is a data URI with the bare type.
  icon_url_ = server_.url("/icon.png");
  server_.route("GET", "/icon.png", Reply::bytes("PNG", "image/png; charset=binary"));
  // Two of the real entries: one through "\" separators, one whose path an override replaces.
  index_["files"][0]["path"] = "mods\\NoChatReports.jar";
  // Entries: a directory entry, a config file later replaced from "client-overrides", a
  // backslash-named entry, an override of a downloaded pack file, a symlink entry, and a file
  // outside both override trees.
  serve_pack({
      {"overrides/", ""},
      {"overrides/config/a.toml", "overrides"},
      {"overrides\\config\\win.txt", "backslash"},
      {"overrides/mods/sodium-fabric-mc1.20.2-0.5.3.jar", "override of a pack file"},
      {"client-overrides/config/a.toml", "client"},
      {"overrides/config/link", "/etc/passwd", true},
      {"elsewhere/x.txt", "ignored"},
  });
  auto result = install();
  ASSERT_TRUE(result.ok()) << result.error();
  const fs::path game = game_dir(result->instanceId);
  // The reported name keeps the title's spaces; the stored name below is trimmed.
  EXPECT_EQ(records::to_compact(*result),
            R"({"instanceId":")" + result->instanceId +
                R"(","instanceName":"  Pack Démo ","minecraftVersion":"1.20.2","loader":"fabric","loaderVersion":"0.14.24","filesInstalled":7})");
  auto stored = storage::get_instance(result->instanceId);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->name, "Pack Démo");
  EXPECT_EQ(stored->customIcon, "data:image/png;base64,UE5H");
  // The game install was called once, with the version, loader and loader version from the index.
  EXPECT_EQ(installed_, std::vector<std::string>{"1.20.2 fabric 0.14.24"});

  EXPECT_EQ(testing::read_file(game / "mods/NoChatReports.jar"),
            bodies_["mods/NoChatReports-FABRIC-1.20.2-v2.3.1.jar"]);
  EXPECT_EQ(testing::read_file(game / "mods/architectury-10.0.16-fabric.jar"),
            bodies_["mods/architectury-10.0.16-fabric.jar"]);
  // Of the 8 index files, this one is client-unsupported and skipped, giving the 7 files
  // installed.
  EXPECT_FALSE(fs::exists(game / "mods/fabric-api-0.90.7+1.20.2.jar"));  // client: unsupported
  EXPECT_EQ(testing::read_file(game / "mods/sodium-fabric-mc1.20.2-0.5.3.jar"), "override of a pack file");
  // "client-overrides" are copied after "overrides", so their file replaces the same-named one.
  EXPECT_EQ(testing::read_file(game / "config/a.toml"), "client");
  EXPECT_EQ(testing::read_file(game / "config/win.txt"), "backslash");
  EXPECT_FALSE(fs::is_symlink(game / "config/link"));
  // The symlink entry becomes a regular file holding the link text, not a link.
  EXPECT_EQ(testing::read_file(game / "config/link"), "/etc/passwd");
  EXPECT_FALSE(fs::exists(game / "x.txt"));
  // Neither the temporary downloads nor the archive itself are left in the launcher folder.
  for (const auto& entry : fs::recursive_directory_iterator(home_.launcher_dir())) {
    EXPECT_FALSE(entry.path().string().ends_with(".pellux-download")) << entry.path();
    EXPECT_FALSE(entry.path().string().ends_with(".mrpack")) << entry.path();
  }

  std::vector<std::string> expected = {"metadata 0/1 Lecture du modpack…", "download 0/1 Téléchargement de Pack 1.0…",
                                       "minecraft 0/1 Installation Minecraft 1.20.2 + loader…"};
  const auto& files = index_["files"];
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = files[i]["path"];
    // Index entry 3 is the skipped client file; each other entry i gives "files i/8 i+1 / 8 —
    // path".
    expected.push_back(i == 3 ? "files 3/8 Ignoré côté client — " + path
                              : "files " + std::to_string(i) + "/8 " + std::to_string(i + 1) + " / 8 — " + path);
  }
  expected.push_back("done 1/1   Pack Démo  installé — 7 fichiers copiés");
  EXPECT_EQ(events_.lines(), expected);
  EXPECT_EQ(events_.lines("minecraft:progress"), std::vector<std::string>{"done 1/1 Instance prête."});
}

TEST_F(ModpackTest, OneDigestIsEnoughAndAnEmptyIndexStillCopiesOverrides) {
  // Each change takes away a different part: SHA-512 from one file, SHA-1 from another, the size
  // from a third.
  index_["files"][0]["hashes"].erase("sha512");
  index_["files"][1]["hashes"].erase("sha1");
  index_["files"][2].erase("fileSize");
  serve_pack();
  auto result = install();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filesInstalled, 7u);

  // With no files and only a Minecraft dependency, the loader is Vanilla with a null loader
  // version, and overrides are still copied.
  index_["files"] = nlohmann::json::array();
  index_["dependencies"] = {{"minecraft", "1.20.2"}};
  serve_pack({{"overrides/options.txt", "lang:fr_fr"}});
  auto empty = install();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->filesInstalled, 0u);
  EXPECT_EQ(empty->loader, records::LoaderType::Vanilla);
  EXPECT_EQ(records::to_compact(*empty).find(R"("loaderVersion":null)") != std::string::npos, true);
  EXPECT_EQ(testing::read_file(game_dir(empty->instanceId) / "options.txt"), "lang:fr_fr");
}

// Refusals after the instance exists: the run ends with its text and nothing lies outside the
// game folder.
TEST_F(ModpackTest, BadPackFilesEndTheRunInsideTheGameFolder) {
  struct Case {
    std::function<void(nlohmann::json& files)> change;
    std::vector<ZipEntry> entries;
    std::string error;
  } cases[] = {
      {[](nlohmann::json& f) { f[1]["path"] = "."; }, {}, "Chemin dangereux refusé: ."},
      {[](nlohmann::json& f) { f[1]["path"] = "C:x.jar"; }, {}, "Chemin dangereux refusé: C:x.jar"},
      {[](nlohmann::json& f) { f[1]["path"] = "mods/../../evil.jar"; }, {}, "Chemin dangereux refusé: mods/../../evil.jar"},
      {[](nlohmann::json& f) { f[1]["path"] = "/tmp/evil.jar"; }, {}, "Chemin dangereux refusé: /tmp/evil.jar"},
      {[](nlohmann::json& f) { f[1]["path"] = "C:\\evil.jar"; }, {}, "Chemin absolu refusé: C:\\evil.jar"},
      {[](nlohmann::json& f) { f[1]["hashes"] = nlohmann::json::object(); }, {}, "SHA512 invalide sur un fichier Modrinth"},
      {[](nlohmann::json& f) { f[1]["hashes"]["sha512"] = std::string(128, 'f'); }, {}, "SHA512 invalide sur un fichier Modrinth"},
      {[](nlohmann::json& f) {
         f[1]["hashes"].erase("sha512");
         f[1]["hashes"]["sha1"] = std::string(40, 'f');
       },
       {}, "SHA1 invalide sur un fichier Modrinth"},
      {[](nlohmann::json& f) { f[1]["fileSize"] = 1; }, {}, "Taille invalide: mods/architectury-10.0.16-fabric.jar"},
      {[](nlohmann::json& f) { f[1]["downloads"] = {"http://h/x.jar", "pas une adresse"}; },
       {},
       "Aucune URL HTTPS valide pour mods/architectury-10.0.16-fabric.jar"},
      {[](nlohmann::json&) {}, {{"overrides/../../evil.txt", "x"}}, "Chemin dangereux refusé: ../../evil.txt"},
      {[](nlohmann::json&) {}, {{"client-overrides/./", "x"}}, "Chemin dangereux refusé: ./"},
  };
  for (Case& c : cases) {
    // Run again so every case starts from a fresh fixture.
    SetUp();
    c.change(index_["files"]);
    serve_pack(c.entries);
    auto before = storage::list_instances_body()->size();
    auto result = install();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // These refusals come after the instance is made, so it is left in place.
    EXPECT_EQ(storage::list_instances_body()->size(), before + 1);  // the instance stays
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
      const std::string p = entry.path().string();
      // Any regular file outside "/instances/" other than instance.json, settings.json and
      // scratch.zip counts as written outside.
      if (p.find("/instances/") == std::string::npos && entry.is_regular_file() && !p.ends_with("instance.json") &&
          !p.ends_with("settings.json") && !p.ends_with("scratch.zip")) {
        outside.push_back(p);
      }
      EXPECT_FALSE(p.ends_with(".pellux-download")) << p;
    }
    EXPECT_EQ(outside, std::vector<std::string>{}) << c.error;
  }
}

// Refusals before the instance exists.
TEST_F(ModpackTest, BadArchivesCreateNoInstance) {
  struct Case {
    std::function<void(ModpackTest&)> setup;
    std::string error_start;
  } cases[] = {
      {[](ModpackTest& t) { t.index_["game"] = "Minecraft"; t.serve_pack(); }, "Format MRPACK non supporté"},
      {[](ModpackTest& t) { t.index_["formatVersion"] = 2; t.serve_pack(); }, "Format MRPACK non supporté"},
      {[](ModpackTest& t) { t.index_["formatVersion"] = 1.0; t.serve_pack(); }, "Index MRPACK invalide: "},
      {[](ModpackTest& t) { t.index_["dependencies"].erase("minecraft"); t.serve_pack(); },
       "Version Minecraft absente du MRPACK"},
      {[](ModpackTest& t) { t.index_["files"][5].erase("downloads"); t.serve_pack(); }, "Index MRPACK invalide: "},
      {[](ModpackTest& t) { t.serve_pack({{"Modrinth.index.json", "{}"}}, false); }, "modrinth.index.json absent"},
      {[](ModpackTest& t) { t.serve_pack({}, true, "pas un zip"); }, "MRPACK invalide: "},
      {[](ModpackTest& t) {
         t.serve_pack();
         t.server_.route("GET", "/pack.mrpack", Reply::bytes("autre chose"));
       },
       "SHA1 invalide sur un fichier Modrinth"},
      {[](ModpackTest& t) { t.title_ = "   "; t.serve_pack(); }, "Le nom de l'instance est vide."},
  };
  for (Case& c : cases) {
    SetUp();
    // Each case sets up its own pack and routes on the fixture it is handed.
    c.setup(*this);
    auto result = install();
    ASSERT_FALSE(result.ok()) << c.error_start;
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    EXPECT_EQ(storage::list_instances_body()->size(), 0u) << c.error_start;
    // The game install was never called.
    EXPECT_TRUE(installed_.empty());
    // The archive's download went with the run.
    for (const auto& entry : fs::recursive_directory_iterator(home_.root())) {
      EXPECT_FALSE(entry.path().string().ends_with(".pellux-download")) << entry.path();
    }
  }
}

// An index past its ceiling (64 MiB of blanks, a small archive) is refused before it is read:
// no instance, and the run holds none of it in memory.
TEST_F(ModpackTest, AnIndexPastItsCeilingIsRefusedUnread) {
  {
    std::string index = index_.dump();
    // Spaces pad the index to one byte past 64 MiB, so it compresses to a small archive but goes
    // over the limit.
    index.resize(64 * 1024 * 1024 + 1, ' ');
    serve_pack({{"modrinth.index.json", std::move(index)}}, false);
  }
  // Peak memory is reset and read before the run, so the growth measured is the run's own.
  pellux::testing::reset_peak_rss();
  const long before = pellux::testing::rss_kib();
  auto result = install();
  const long grown_kib = pellux::testing::peak_rss_kib() - before;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Fichier trop volumineux: modrinth.index.json (limite 64 Mio).");
  EXPECT_EQ(storage::list_instances_body()->size(), 0u);
  EXPECT_TRUE(installed_.empty());
  // Growth under 16 MiB shows the oversized index was never loaded whole.
  EXPECT_LT(grown_kib, 16 * 1024);
}

// An index that lists one place many times, under several spellings and two addresses, costs
// one download and one step: its last entry's, where its first stood.
TEST_F(ModpackTest, APlaceListedManyTimesIsFetchedOnceFromItsLastEntry) {
  nlohmann::json first = index_["files"][0];
  nlohmann::json other = index_["files"][1];
  // Two distinct file entries, served at /cdn/a and /cdn/b with different bodies.
  set_file(first, "/cdn/a", "options a");
  set_file(other, "/cdn/b", "options b");
  const std::vector<std::string> spellings = {"options.txt", "./options.txt", ".\\options.txt"};
  nlohmann::json files = nlohmann::json::array();
  // 400 entries alternate between the two files and cycle through three spellings of one path;
  // after the first, the index's third file is put in, at position 1.
  for (std::size_t i = 0; i < 400; ++i) {
    nlohmann::json entry = i % 2 == 0 ? first : other;
    entry["path"] = spellings[i % 3];
    files.push_back(entry);
    if (i == 0) files.push_back(index_["files"][2]);
  }
  // The last entry, i = 399, is odd and so the "b" file; naming it plainly makes it the one that
  // wins.
  files.back()["path"] = "options.txt";
  index_["files"] = files;
  serve_pack();
  auto result = install();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->filesInstalled, 2u);
  // One fetch in all, and it was /cdn/b, the last entry's address.
  EXPECT_EQ(server_.count("/cdn/a") + server_.count("/cdn/b"), 1u);
  EXPECT_EQ(server_.count("/cdn/b"), 1u);
  EXPECT_EQ(testing::read_file(game_dir(result->instanceId) / "options.txt"), "options b");
  // After the swap, index entry 1 is the third file that was put in.
  const std::string third = index_["files"][1]["path"];
  std::vector<std::string> steps;
  for (const std::string& line : events_.lines()) {
    if (line.starts_with("files ")) steps.push_back(line);
  }
  // The repeated place keeps the step of its first entry, 0, and the other file is step 1, out of
  // 2.
  EXPECT_EQ(steps, (std::vector<std::string>{"files 0/2 1 / 2 — options.txt", "files 1/2 2 / 2 — " + third}));
}

// Overrides naming one place many times ("options.txt", "./options.txt", ...) write it once,
// from the last of them.
TEST_F(ModpackTest, OverridesNamingOnePlaceAreCopiedOnce) {
  std::vector<ZipEntry> entries;
  std::string name = "options.txt";
  // Each of the 200 entries adds one more "./" to the same name; the last body is "options 199".
  for (int i = 0; i < 200; ++i) {
    entries.push_back({"overrides/" + name, "options " + std::to_string(i)});
    name = "./" + name;
  }
  serve_pack(entries);
  // The renames into the game folder, watched from the game install on (both halves, so that no
  // two events in a row are alike, which inotify would merge).
  util::UniqueFd notify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(notify);
  InstallEnv e = env();
  auto inner = e.install_job;
  const int fd = notify.get();
  // Wraps the game install to watch the game folder for moves as soon as it exists, before pack
  // files and overrides are copied.
  e.install_job = [inner, fd](const records::MinecraftInstance& i, const jobs::Job& job) {
    EXPECT_GE(::inotify_add_watch(fd, storage::instance_game_dir(i.id)->c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    return inner(i, job);
  };
  Answer<records::ModpackInstallResult> answer;
  run_modpack_install(e, "pack", std::nullopt, "fabric", answer.done());
  auto result = answer.get();
  ASSERT_TRUE(result.ok()) << result.error();
  std::size_t renamed = 0;
  // Aligned so each event in the buffer can be read as an inotify_event.
  alignas(inotify_event) char buffer[64 * 1024];
  ssize_t n;
  // Reads until the non-blocking read returns nothing or fails.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::string_view(event->name) == "options.txt") ++renamed;
      // Each event takes its header plus its name's length.
      at += sizeof(inotify_event) + event->len;
    }
  }
  // One rename into place means the 200 entries were copied once, and the content shows the last
  // one won.
  EXPECT_EQ(renamed, 1u);
  EXPECT_EQ(testing::read_file(game_dir(result->instanceId) / "options.txt"), "options 199");
}

TEST_F(ModpackTest, ApiRefusalsAndTheIdCheck) {
  // Empty, a space, a slash, a non-ASCII letter and 97 characters are each refused.
  for (const std::string& id : std::vector<std::string>{"", "a b", "a/b", "é", std::string(97, 'a')}) {
    auto before = current_download_control();
    Answer<records::ModpackInstallResult> answer;
    run_modpack_install(env(), id, std::nullopt, std::nullopt, answer.done());
    EXPECT_EQ(answer.get().error(), "ID Modrinth invalide") << id;
    // Unlike a refused content type, a refused id still replaces the download control.
    EXPECT_NE(current_download_control(), before);  // the control was replaced all the same
  }
  // No id refusal sent a request.
  EXPECT_EQ(server_.request_count(), 0u);

  serve_pack();
  // A version filter of "1.19" or of "" matches no pack version.
  EXPECT_EQ(install("1.19").error(), "Aucune version .mrpack compatible avec les filtres choisis");
  EXPECT_EQ(install("").error(), "Aucune version .mrpack compatible avec les filtres choisis");
  // The FORGE filter matches ignoring case and picks a version whose archive at /old.mrpack ends
  // the run with a 404.
  EXPECT_EQ(install(std::nullopt, "FORGE").error(), "HTTP 404 Not Found — " + server_.url("/old.mrpack"));
  // A project body without its other fields fails decoding with the decoder's text alone.
  server_.route("GET", "/v2/project/pack", Reply::json_text(R"({"icon_url":null})"));
  EXPECT_EQ(install().error(), "error decoding response body");
  server_.route("GET", "/v2/project/pack", Reply::status_only(500, "panne"));
  EXPECT_EQ(install().error(), "HTTP 500 Internal Server Error — " + server_.url("/v2/project/pack"));

  Answer<records::ModpackInstallResult> valid;
  // 96 characters made of letters, digits and "+-._" pass the id check.
  run_modpack_install(env(), "Aa0+-._" + std::string(89, 'z'), std::nullopt, std::nullopt, valid.done());
  EXPECT_NE(valid.get().error(), "ID Modrinth invalide");
  // In the sent path, "+" and "." are percent-encoded while "-" and "_" are not.
  EXPECT_EQ(server_.log().back().target.substr(0, 24), "/v2/project/Aa0%2B-%2E_z");
}

TEST_F(ModpackTest, IconRepliesThatGiveNoIcon) {
  index_["files"] = nlohmann::json::array();
  struct Case {
    Reply reply;
    bool https;
    std::optional<std::string> icon;
  } cases[] = {
      {Reply::bytes("J", "image/jpeg"), true, "data:image/jpeg;base64,Sg=="},
      {Reply::bytes("P", "IMAGE/PNG"), true, std::nullopt},
      {Reply::bytes("P", "image/png;x=1"), true, "data:image/png;base64,UA=="},
      {Reply::bytes("G", "image/gif"), true, std::nullopt},
      {Reply::bytes(std::string(2'500'000, 'x'), "image/webp"), true, "data:image/webp;base64,"},
      {Reply::bytes(std::string(2'500'001, 'x'), "image/webp"), true, std::nullopt},
      {Reply::status_only(404), true, std::nullopt},
      {Reply::bytes("P", "image/png"), false, std::nullopt},
  };
  for (Case& c : cases) {
    server_.route("GET", "/icon", c.reply);
    // The non-https case points at port 1 over plain http.
    icon_url_ = c.https ? server_.url("/icon") : "http://127.0.0.1:1/icon";
    serve_pack();
    auto result = install();
    ASSERT_TRUE(result.ok()) << result.error();
    auto icon = storage::get_instance(result->instanceId)->customIcon;
    EXPECT_EQ(icon.has_value(), c.icon.has_value()) << c.reply.content_type;
    if (icon && c.icon) {
      // Only the prefix is compared, since the large WebP payload is long.
      EXPECT_TRUE(icon->starts_with(*c.icon)) << icon->substr(0, 40);
    }
  }
}

TEST_F(ModpackTest, AnExitDuringTheArchiveDownloadEndsItWithinTheGraceWithoutTemporaryFiles) {
  // The threadsafe style runs the death test in a fresh child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [this] {
    serve_pack();
    server_.route("GET", "/pack.mrpack", pellux::testing::mid_transfer());
    InstallEnv e = env();
    // A real job and the app's timer replace the fixture's, so the run goes as in the app.
    e.job = app::new_job(kProgressEvent);
    e.schedule = [](std::chrono::milliseconds delay, std::function<void()> task) { app::run_after(delay, std::move(task)); };
    pellux::testing::exit_during_transfer(
        [e] {
          (void)app::command_pool().post([e] { run_modpack_install(e, "pack", "1.20.2", std::nullopt, [](auto) {}); });
        },
        home_.root());
  };
  // Passes only if the child exits with code 0; its output is not checked.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ModpackTest, CancelDuringTheGameInstallStopsAtTheFirstPackFile) {
  serve_pack();
  InstallEnv e = env();
  auto inner = e.install_job;
  e.install_job = [inner](const records::MinecraftInstance& i, const jobs::Job& job) {
    // Cancel is set when the game install starts, so it is seen before the first pack file.
    current_download_control()->cancelled = true;
    return inner(i, job);
  };
  Answer<records::ModpackInstallResult> answer;
  run_modpack_install(e, "pack", std::nullopt, "fabric", answer.done());
  EXPECT_EQ(answer.get().error(), "Téléchargement annulé");
  auto list = storage::list_instances_body();
  // The instance was already made and stays.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE(fs::exists(game_dir(list->front().id) / "mods"/ "architectury-10.0.16-fabric.jar"));
  // No pack file was even requested.
  EXPECT_EQ(server_.count("/cdn/0"), 0u);
}

TEST_F(ModpackTest, InstallJobFailureIsTheRunsText) {
  serve_pack();
  // The game install's failure text comes back unchanged as the run's error.
  install_result_ = fail("Version Minecraft inconnue: 1.20.2");
  EXPECT_EQ(install().error(), "Version Minecraft inconnue: 1.20.2");
}

}  // namespace
}  // namespace pellux::modrinth
