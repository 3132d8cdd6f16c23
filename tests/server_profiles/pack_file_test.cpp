// One pack file brought in step, against the kit's fake host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <optional>
#include <string>

#include "server_profiles/pack_file.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/small_disk.hpp"
#include "support/temp_data_home.hpp"
#include "util/handles.hpp"
#include "util/hash.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using server_profiles::PackProgress;

std::string sha1(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// pack_download_path appends ".pellux-download" to a name with an extension, and
// ".tmp.pellux-download" otherwise. "config/.env" counts as having no extension. A name that
// already ends in the suffix gains it again, so a target never shares a path with its own
// temporary.
TEST(PackDownloadPath, TheExtensionGainsTheSuffixAndANameWithoutOneGetsTmp) {
  const std::pair<const char*, const char*> cases[] = {
      {"mods/sodium.jar", "mods/sodium.jar.pellux-download"},
      {"config/readme", "config/readme.tmp.pellux-download"},
      {"config/.env", "config/.env.tmp.pellux-download"},
      {"a.jar.pellux-download", "a.jar.pellux-download.pellux-download"},
  };
  for (auto [target, temp] : cases) EXPECT_EQ(server_profiles::pack_download_path(target), fs::path(temp)) << target;
}

// One row of the table below. The `std::nullopt` fields mean "absent": no file before the run, no
// declared size or digest, or, for `after`, no content check.
struct Case {
  std::string name;
  std::string path = "mods/a.jar";
  std::optional<std::string> existing;  // the target's bytes before the run
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha1;
  Reply reply = Reply::bytes("new bytes");
  std::string url;  // empty: the served file
  std::string error;  // empty: success; else the text's beginning ({target} and {url} filled)
  std::string message = "Mise à jour";
  // How many GETs the server must log for /file. The count is 0 where the case is decided before
  // any download: already up to date, a refused URL or an unsafe path.
  std::size_t requests = 1;
  std::optional<std::string> after;  // the target's bytes after the run
  bool temp_stays = false;
};

// Every case starts at progress 2 of 7. On success exactly one event must report 3 of 7. On
// failure there must be no event and current must stay 2. For example, "wrong length" has an
// existing "old", a declared size of 5 and a 9-byte body: it fails, and "old" stays in place.
TEST(SyncServerPackFile, Cases) {
  const std::string body = "new bytes";
  std::vector<Case> cases{
      {.name = "up to date by size alone", .existing = "old bytes", .size = 9, .message = "Vérifié", .requests = 0, .after = "old bytes"},
      {.name = "up to date by upper-case SHA-1", .existing = "same", .sha1 = upper(sha1("same")), .message = "Vérifié", .requests = 0, .after = "same"},
      {.name = "missing", .size = 9, .sha1 = sha1(body), .after = body},
      {.name = "same length other content", .existing = "old bytes", .size = 9, .sha1 = sha1(body), .after = body},
      {.name = "wrong length", .existing = "old", .size = 5, .error = "Taille invalide: {target}", .after = "old"},
      {.name = "wrong digest", .existing = "old", .sha1 = sha1("other"), .error = "SHA-1 invalide: {target}", .after = "old"},
      {.name = "empty sha1", .existing = body, .sha1 = "", .error = "SHA-1 invalide: {target}", .after = body},
      {.name = "size 0, one-byte body", .size = 0, .reply = Reply::bytes("x"), .error = "Taille invalide: {target}"},
      {.name = "size 0, empty body", .size = 0, .reply = Reply::bytes(""), .after = ""},
      {.name = "declared length past the size", .existing = "old", .size = 5, .reply = Reply::huge(1ull << 30),
       .error = "Taille invalide: {target}", .after = "old"},
      {.name = "bytes past the size", .existing = "old", .size = 5, .reply = Reply::huge(1ull << 30).as_chunked(),
       .error = "Taille invalide: {target}", .after = "old"},
      {.name = "neither, present", .existing = "kept", .message = "Vérifié", .requests = 0, .after = "kept"},
      {.name = "neither, missing", .after = body},
      {.name = "name like a temporary file", .path = "mods/a.jar.pellux-download", .after = body},
      {.name = "name like a temporary file without extension", .path = "config/readme.tmp.pellux-download", .after = body},
      {.name = "missing folder chain", .path = "config/sub/dir/file", .after = body},
      {.name = "404", .reply = Reply::status_only(404), .error = "Téléchargement HTTP 404 Not Found — {url}"},
      {.name = "relative url", .url = "files/a.jar", .error = "Téléchargement impossible files/a.jar: ", .requests = 0},
      {.name = "file url", .url = "file:///etc/hostname", .error = "Téléchargement impossible file:///etc/hostname: ", .requests = 0},
      {.name = "climbing path", .path = "mods/../a.jar", .error = "Chemin dangereux interdit: mods/../a.jar", .requests = 0},
      {.name = "absolute path", .path = "/mods/a.jar", .error = "Chemin dangereux interdit: /mods/a.jar", .requests = 0},
      {.name = "empty path", .path = "", .error = "Chemin dangereux interdit: ", .requests = 0},
  };
  // One server is shared by every case; its log is cleared on each pass, so `count` sees only the
  // current case.
  FixtureServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataHome home;
    server.clear_log();
    const fs::path game = home.root() / "minecraft";
    fs::create_directories(game);
    // The route is set again on each pass so /file serves this case's reply.
    server.route("GET", "/file", c.reply);
    const fs::path target = game / c.path;
    if (c.existing) write_file(target, *c.existing);
    const std::string url = c.url.empty() ? server.url("/file") : c.url;
    // The entry is built positionally: path, URL, SHA-1, size, and a last field left empty.
    records::ServerPackFile entry{c.path, url, c.sha1, c.size, std::nullopt};
    PackProgress progress;
    progress.total = 7;
    progress.current = 2;
    std::vector<nlohmann::json> events;
    // Each event must carry the progress name, and its payload must parse as JSON so it can be
    // compared whole.
    auto sink = [&](std::string_view name, std::string payload) {
      EXPECT_EQ(name, "servers:progress");
      events.push_back(nlohmann::json::parse(payload));
    };
    Status done = server_profiles::sync_server_pack_file(game, entry, jobs::Job(sink, records::kServerProgressEvent),
                                                         progress);
    EXPECT_EQ(server.count("/file"), c.requests);
    if (c.error.empty()) {
      ASSERT_TRUE(done.ok()) << done.error();
      ASSERT_EQ(events.size(), 1u);
      // The message is the case's verb, a space and the path, e.g. "Mise à jour mods/a.jar" or
      // "Vérifié mods/a.jar".
      EXPECT_EQ(events[0], (nlohmann::json{{"stage", "server-pack"}, {"current", 3}, {"total", 7},
                                           {"message", c.message + " " + c.path}}));
    } else {
      ASSERT_FALSE(done.ok());
      std::string expected = c.error;
      // 8 and 5 are the lengths of "{target}" and "{url}". The error is compared by prefix,
      // because system text may follow it.
      if (auto at = expected.find("{target}"); at != std::string::npos) expected.replace(at, 8, target.string());
      if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
      EXPECT_TRUE(done.error().starts_with(expected)) << done.error();
      EXPECT_TRUE(events.empty());
      // A failure must not advance the shared progress counter.
      EXPECT_EQ(progress.current, 2u);
    }
    // A body past its known size is not read to its end.
    if (c.reply.sent) {
      // 64u << 20 is 64 MiB, far below the 1 GiB (1ull << 30) the huge replies offer. Staying
      // under it shows the body was cut off once it passed the declared size.
      EXPECT_LT(c.reply.sent->load(), 64u << 20);
    }
    // When no content is expected, a target inside the game folder must not exist. Unsafe paths
    // are skipped, since their target would lie outside the folder.
    if (c.after) {
      EXPECT_EQ(read_file(target), *c.after);
    } else if (!c.path.empty() && !c.path.starts_with("/") && c.path.find("..") == std::string::npos) {
      EXPECT_FALSE(fs::exists(target));
    }
    // Whatever the outcome, no temporary may remain beside a target inside the game folder.
    if (!c.path.empty() && c.path.find("..") == std::string::npos && !c.path.starts_with("/")) {
      EXPECT_FALSE(fs::exists(server_profiles::pack_download_path(target)));
    }
  }
}

// A link planted at the temporary name is removed, never written through.
TEST(SyncServerPackFile, ALinkAtTheTemporaryNameIsNotFollowed) {
  TempDataHome home;
  FixtureServer server;
  const fs::path game = home.root() / "minecraft";
  fs::create_directories(game / "mods");
  write_file(home.root() / "victim", "keep me");
  // The planted link points outside the game folder, at a file that must keep its bytes.
  fs::create_symlink(home.root() / "victim", game / "mods/a.jar.pellux-download");
  server.route("GET", "/file", Reply::bytes("jar"));
  PackProgress progress;
  // `{}` gives a job with no sink, so no progress is observed here.
  Status done = server_profiles::sync_server_pack_file(game, {"mods/a.jar", server.url("/file"), sha1("jar"), 3, std::nullopt},
                                                       {}, progress);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_file(game / "mods/a.jar"), "jar");
  EXPECT_EQ(read_file(home.root() / "victim"), "keep me");
  // `symlink_status` makes a link count as present even when it dangles, so the check proves the
  // link itself is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "mods/a.jar.pellux-download")));
}

TEST(SyncServerPackFile, AFolderAtTheTargetFailsWithTheSystemsTextAndKeepsTheDownload) {
  TempDataHome home;
  FixtureServer server;
  const fs::path game = home.root() / "minecraft";
  // A non-empty folder sits at the target, so the final move into place cannot succeed.
  fs::create_directories(game / "mods/a.jar/inside");
  server.route("GET", "/file", Reply::bytes("jar"));
  PackProgress progress;
  Status done = server_profiles::sync_server_pack_file(game, {"mods/a.jar", server.url("/file"), sha1("jar"), 3, std::nullopt},
                                                       {}, progress);
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().find("os error"), std::string::npos) << done.error();
  EXPECT_TRUE(fs::is_directory(game / "mods/a.jar/inside"));
  // The downloaded bytes are left at the temporary name rather than discarded.
  EXPECT_EQ(read_file(game / "mods/a.jar.pellux-download"), "jar");
}

// A full disk where the pack's temporary goes: one that cannot be made (no inode left) or
// written (no block left) is named, as the target is, and nothing is left behind.
TEST(SyncServerPackFile, AFullDiskNamesTheTemporary) {
  // Mount options for a tmpfs: a single inode leaves none for the temporary file, and 4k cannot
  // hold the 256 KiB body.
  const std::pair<const char*, const char*> cases[] = {
      {"no inode left", "nr_inodes=1"},
      {"no block left", "size=4k"},
  };
  FixtureServer server;
  const std::string body(256 * 1024, 'x');
  server.route("GET", "/file", Reply::bytes(body));
  for (auto [name, options] : cases) {
    SCOPED_TRACE(name);
    TempDataHome home;
    const fs::path game = home.root() / "minecraft";
    const fs::path temp = game / "mods/a.jar.pellux-download";
    Status done;
    bool left = true;
    // `on_small_disk` mounts a tmpfs with these options at game/mods and runs the lambda there. It
    // returns a non-empty reason when no mount could be made.
    const std::string why = on_small_disk(game / "mods", options, [&] {
      PackProgress progress;
      done = server_profiles::sync_server_pack_file(
          game, {"mods/a.jar", server.url("/file"), sha1(body), body.size(), std::nullopt}, {}, progress);
      // Presence is checked inside the lambda, while the small disk is still mounted over mods.
      left = fs::exists(fs::symlink_status(temp)) || fs::exists(fs::symlink_status(game / "mods/a.jar"));
    });
    if (!why.empty()) GTEST_SKIP() << "no tmpfs of our own here: " << why;
    ASSERT_FALSE(done.ok());
    // The exact text names the temporary, not the target, with the system's "no space" error.
    EXPECT_EQ(done.error(), "Impossible d'écrire le fichier du pack " + temp.string() + ": No space left on device (os error 28)");
    EXPECT_FALSE(left);
  }
}

// The hash of a file in place never waits on a pipe put there (or behind a link there).
TEST(ServerFileSha1, APipeIsRefusedAtOnce) {
  TempDataHome home;
  const fs::path pipe = home.root() / "pipe";
  // A FIFO opened for reading blocks until a writer appears. The link in the next line points at
  // it, to check the same refusal through a link.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, home.root() / "link");
  write_file(home.root() / "file", "abc");
  const std::pair<const char*, const char*> cases[] = {
      {"pipe", "Invalid argument (os error 22)"},
      {"link", "Invalid argument (os error 22)"},
      {"file", "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  for (auto [name, expected] : cases) {
    SCOPED_TRACE(name);
    // Detached: an open that waits on a pipe never returns; a writer then lets it go.
    auto outcome = std::make_shared<std::promise<Result<std::string>>>();
    auto done = outcome->get_future();
    std::thread([path = home.root() / name, outcome] {
      outcome->set_value(server_profiles::server_file_sha1_hex(path));
    }).detach();
    const bool answered = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A non-blocking write open on the FIFO lets a blocked read-open return; the descriptor closes
    // at once as the handle goes out of scope.
    if (!answered) util::UniqueFd writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(answered) << "the open waits on a pipe";
    auto digest = done.get();
    // `Result` holds either the hex digest or an error text; both are compared against the same
    // column.
    EXPECT_EQ(digest ? *digest : digest.error(), expected);
  }
}

}  // namespace
}  // namespace pellux::testing
