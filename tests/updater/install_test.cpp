// The update install: download with progress into a private folder, the signature check, and the
// hand-off to the restart script (through spawn and exit seams).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/raw_server.hpp"
#include "update_kit.hpp"
#include "updater/install.hpp"
#include "updater/minisign.hpp"
#include "updater/restart_script.hpp"
#include "util/base64.hpp"

namespace pellux::updater {
namespace {

namespace fs = std::filesystem;
using testing::FixtureServer;
using testing::Reply;

// lstat reads a link's own mode rather than its target's; only the permission and special bits
// (07777) are kept.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
  return out;
}

// TMPDIR points at tmp_ for each test, so the private download folders land there. Signed files go
// to signing_ so they never show up in tmp_.
class UpdateInstall : public ::testing::Test {
 protected:
  // An installer body of `size` bytes, signed as `signature_from` says.
  records::LauncherUpdateInfo offer_for(const std::string& body, const std::string& version = "1.2",
                                        fs::path secret = {}) {
    // The counter gives each signed body its own file, so signing several offers in one test never
    // reuses a file.
    fs::path file = signing_ / ("body-" + std::to_string(counter_++));
    testing::write_file(file, body);
    records::LauncherUpdateInfo offer;
    offer.version = version;
    offer.notes = "n";
    offer.url = server_.url("/files/installer.run");
    offer.signature = util::base64_encode(testing::minisign_sign(file, false, std::move(secret)));
    return offer;
  }
  static std::string big_body() {
    std::string body;
    // About 300000 bytes, enough for the download to arrive in several pieces.
    for (int i = 0; body.size() < 300000; ++i) body += "line " + std::to_string(i) + "\n";
    return body;
  }

  testing::ScratchDir signing_;
  testing::ScratchDir tmp_;
  testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  FixtureServer server_;
  testing::EventLog events_;
  int counter_ = 0;
};

TEST_F(UpdateInstall, DownloadsPieceByPieceThenVerifies) {
  const std::string body = big_body();
  auto offer = offer_for(body);
  server_.route("GET", "/files/installer.run", Reply::bytes(body));
  auto verified = download_verified_installer(offer, events_.sink());
  ASSERT_TRUE(verified.ok()) << verified.error();

  const std::string n = std::to_string(body.size());
  auto summary = events_.summary();
  // At least the first event, two pieces and the install event.
  ASSERT_GE(summary.size(), 4u);  // first event, several pieces, install
  EXPECT_EQ(summary.front(), "download 0/" + n);
  // The last download event reports the full count, and the install event repeats it.
  EXPECT_EQ(summary[summary.size() - 2], "download " + n + "/" + n);
  EXPECT_EQ(summary.back(), "install " + n + "/" + n);
  EXPECT_EQ(events_.events().front().payload["message"], "Téléchargement de la mise à jour…");
  EXPECT_EQ(events_.events().back().payload["message"], "Installation de la mise à jour…");

  // Only the private folder in $TMPDIR, holding only the verified, executable installer.
  EXPECT_EQ(entries(tmp_.path()), std::vector<fs::path>{verified->folder});
  EXPECT_EQ(mode_of(verified->folder), 0700u);
  EXPECT_EQ(verified->installer, verified->folder / "PelluxLauncher-1.2-setup.run");
  EXPECT_EQ(mode_of(verified->installer), 0700u);
  EXPECT_EQ(testing::read_file(verified->installer), body);
  // The request carried no header of ours.
  auto log = server_.log();
  ASSERT_EQ(log.size(), 1u);
  // Neither User-Agent nor Accept is sent with the download.
  EXPECT_FALSE(log[0].has_header("User-Agent"));
  EXPECT_FALSE(log[0].has_header("Accept"));
}

TEST_F(UpdateInstall, ChunkedAndEmptyBodiesAnnounceNoTotal) {
  const std::string body = big_body();
  server_.route("GET", "/files/installer.run", Reply::bytes(body).as_chunked());
  ASSERT_TRUE(download_verified_installer(offer_for(body), events_.sink()).ok());
  auto summary = events_.summary();
  // Without an announced length, every download event reports a total of 0.
  for (std::size_t i = 0; i + 1 < summary.size(); ++i) EXPECT_TRUE(summary[i].ends_with("/0")) << summary[i];
  const std::string n = std::to_string(body.size());
  EXPECT_EQ(summary.back(), "install " + n + "/" + n);

  events_.clear();
  server_.route("GET", "/files/installer.run", Reply::bytes(""));
  auto empty = download_verified_installer(offer_for(""), events_.sink());
  ASSERT_TRUE(empty.ok()) << empty.error();
  // An empty body still gives one download event and one install event, both 0/0.
  EXPECT_EQ(events_.summary(), (std::vector<std::string>{"download 0/0", "install 0/0"}));
  EXPECT_EQ(fs::file_size(empty->installer), 0u);
}

TEST_F(UpdateInstall, RefusesAnotherKeyAfterTheWholeDownload) {
  const std::string body = big_body();
  auto offer = offer_for(body, "1.2", testing::make_other_key(signing_.path()));
  server_.route("GET", "/files/installer.run", Reply::bytes(body));
  auto result = download_verified_installer(offer, events_.sink());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kSignatureRefusedText);
  auto summary = events_.summary();
  // The refusal comes after the whole body was counted.
  EXPECT_EQ(summary.back(), "download " + std::to_string(body.size()) + "/" + std::to_string(body.size()));
  // The refused installer goes with its folder.
  EXPECT_TRUE(entries(tmp_.path()).empty());
}

// The trusted comment must name the offered version's installer, as packaging signs it: a signed
// older release offered under a newer version is refused.
TEST_F(UpdateInstall, RefusesASignatureMadeForAnotherArtifact) {
  const std::string body = "#!/bin/sh\nexit 0\n";
  server_.route("GET", "/files/installer.run", Reply::bytes(body));
  const fs::path signed_file = signing_ / "signed.run";
  testing::write_file(signed_file, body);
  // The trusted comment must be exactly "PelluxLauncher-<version>-setup.run", with a leading "v"
  // of the offered version dropped. So a "v1.2" offer matches "PelluxLauncher-1.2-setup.run" but
  // not "PelluxLauncher-v1.2-setup.run". A different version, "1.2.0", a suffix or an empty
  // comment are all refused.
  const struct {
    std::string version, comment;
    bool accepted;
  } cases[] = {
      {"1.2", "PelluxLauncher-1.2-setup.run", true},
      {"v1.2", "PelluxLauncher-1.2-setup.run", true},
      {"9.9.9", "t", false},
      {"9.9.9", "PelluxLauncher-1.2-setup.run", false},
      {"1.2", "PelluxLauncher-1.2.0-setup.run", false},
      {"v1.2", "PelluxLauncher-v1.2-setup.run", false},
      {"1.2", "PelluxLauncher-1.2-setup.run.old", false},
      {"1.2", "", false},
  };
  for (const auto& c : cases) {
    records::LauncherUpdateInfo offer;
    offer.version = c.version;
    offer.url = server_.url("/files/installer.run");
    offer.signature = util::base64_encode(testing::minisign_sign(signed_file, false, {}, c.comment));
    auto result = download_verified_installer(offer, events_.sink());
    EXPECT_EQ(result.ok(), c.accepted) << c.version << " / " << c.comment;
    if (!c.accepted) {
      EXPECT_EQ(result.error(), kSignatureRefusedText) << c.version << " / " << c.comment;
    }
  }
}

TEST_F(UpdateInstall, ReportsEachFailureOfTheDownload) {
  const std::string body = big_body();
  auto offer = offer_for(body);

  // The server closes partway through the body: some download events were sent, and the partial
  // file's folder is removed.
  server_.route("GET", "/files/installer.run", Reply::close_mid_body(body));
  auto cut = download_verified_installer(offer, events_.sink());
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().starts_with("Téléchargement interrompu: ")) << cut.error();
  auto summary = events_.summary();
  ASSERT_FALSE(summary.empty());
  EXPECT_TRUE(summary.back().starts_with("download ")) << summary.back();
  EXPECT_TRUE(entries(tmp_.path()).empty());  // the partial file went with its folder

  events_.clear();
  server_.route("GET", "/files/installer.run", Reply::status_only(404));
  // A 404 on the installer gets the download prefix and the code's own reason phrase.
  EXPECT_EQ(download_verified_installer(offer, events_.sink()).error(), "Téléchargement: HTTP 404 Not Found");
  offer.url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x.run";
  EXPECT_TRUE(download_verified_installer(offer, events_.sink()).error().starts_with("Téléchargement impossible: "));
  offer.url = "not a url";
  // A closed port and an unparseable URL both fail before any byte, so no progress event is sent.
  EXPECT_TRUE(download_verified_installer(offer, events_.sink()).error().starts_with("Téléchargement impossible: "));
  EXPECT_TRUE(events_.summary().empty());
  EXPECT_TRUE(entries(tmp_.path()).empty());

  offer.url = server_.url("/files/installer.run");
  // Not valid Base64, refused with the signature error; the downloaded installer's folder is still
  // removed.
  offer.signature = "%%%";
  server_.route("GET", "/files/installer.run", Reply::bytes(body));
  EXPECT_TRUE(download_verified_installer(offer, events_.sink()).error().starts_with(
      "Signature de mise à jour invalide : ni signature Minisign ni Base64: "));
  EXPECT_TRUE(entries(tmp_.path()).empty());
}

// Every failed or refused attempt removes its own folder: repeated failures leave nothing behind.
TEST_F(UpdateInstall, RepeatedFailedAttemptsLeaveNoFolder) {
  const std::string body = big_body();
  const auto other_key = testing::make_other_key(signing_.path());
  // Four rounds of three failures each: a cut download, another key, and an offer for version 1.3.
  for (int attempt = 0; attempt < 4; ++attempt) {
    server_.route("GET", "/files/installer.run", Reply::close_mid_body(body));
    EXPECT_FALSE(download_verified_installer(offer_for(body), events_.sink()).ok());
    server_.route("GET", "/files/installer.run", Reply::bytes(body));
    EXPECT_FALSE(download_verified_installer(offer_for(body, "1.2", other_key), events_.sink()).ok());
    EXPECT_FALSE(download_verified_installer(offer_for(body, "1.3"), events_.sink()).ok());
  }
  EXPECT_EQ(entries(tmp_.path()), std::vector<fs::path>{});
}

// Behind an HTTPS proxy that accepts CONNECT and then closes, no server ever answered.
TEST_F(UpdateInstall, AProxysConnectReplyIsNoAnswer) {
  // Answers CONNECT with 200 and then closes. The no_proxy variables are unset so the .invalid
  // host is reached through this proxy.
  testing::RawServer proxy([](const std::string&) { return "HTTP/1.1 200 Connection established\r\n\r\n"; });
  testing::ScopedEnv https_proxy("https_proxy", proxy.url());
  testing::ScopedEnv no_proxy("no_proxy", std::nullopt);
  testing::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
  auto offer = offer_for("body");
  offer.url = "https://updates.example.invalid/installer.run";
  auto result = download_verified_installer(offer, events_.sink());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Téléchargement impossible: ")) << result.error();
  EXPECT_TRUE(events_.summary().empty());
  EXPECT_TRUE(entries(tmp_.path()).empty());
}

TEST_F(UpdateInstall, VersionsMustMakePlainFileNames) {
  server_.route("GET", "/files/installer.run", Reply::bytes("x"));
  // Blanks are trimmed but the "v" stays in the file name, unlike in the signature's trusted
  // comment.
  auto offer = offer_for("x", " v1.2 ");
  auto verified = download_verified_installer(offer, events_.sink());
  ASSERT_TRUE(verified.ok()) << verified.error();
  EXPECT_EQ(verified->installer.filename(), "PelluxLauncher-v1.2-setup.run");

  server_.clear_log();
  // A slash, a blank, an empty or all-blank version, ".." and ";" are all refused; the log shows
  // this happens before any request.
  for (const char* version : {"1.2/../x", "a b", "", "  ", "..", "1.2;x"}) {
    offer.version = version;
    auto result = download_verified_installer(offer, events_.sink());
    ASSERT_FALSE(result.ok()) << version;
    EXPECT_TRUE(result.error().starts_with("latest.json invalide: ")) << result.error();
  }
  EXPECT_EQ(server_.request_count(), 0u);  // refused before any request
}

TEST_F(UpdateInstall, HandsOverThenAsksToExit) {
  server_.route("GET", "/files/installer.run", Reply::bytes("installer"));
  std::vector<std::string> order;
  platform::SpawnOptions spawned;
  InstallContext context;
  context.events = events_.sink();
  // Records the options and returns an empty child, so no shell actually starts.
  context.spawn = [&](const platform::SpawnOptions& options) -> Result<platform::ChildProcess> {
    order.push_back("spawn");
    spawned = options;
    return platform::ChildProcess{};
  };
  context.request_exit = [&](int status) { order.push_back("exit " + std::to_string(status)); };
  auto done = install_launcher_update(offer_for("installer"), context);
  ASSERT_TRUE(done.ok()) << done.error();
  order.push_back("answer");
  // The exit request comes after the spawn and before install_launcher_update returns its answer.
  EXPECT_EQ(order, (std::vector<std::string>{"spawn", "exit 0", "answer"}));

  auto folder = entries(tmp_.path()).at(0);
  const fs::path script = folder / "PelluxLauncher-update-1.2-restart.sh";
  // sh runs the script in a new session with every stream closed, detached from the launcher that
  // is about to exit.
  EXPECT_EQ(spawned.program, "/bin/sh");
  EXPECT_EQ(spawned.args, std::vector<std::string>{script.string()});
  EXPECT_TRUE(spawned.new_session);
  EXPECT_EQ(spawned.input, platform::StreamMode::Null);
  EXPECT_EQ(spawned.output, platform::StreamMode::Null);
  EXPECT_EQ(spawned.error, platform::StreamMode::Null);
  EXPECT_EQ(mode_of(script), 0700u);
  auto launcher = launcher_executable_path();
  ASSERT_TRUE(launcher.ok());
  EXPECT_EQ(testing::read_file(script),
            restart_script_text(folder / "PelluxLauncher-1.2-setup.run", *launcher, ::getpid()));
}

TEST_F(UpdateInstall, AShellThatCannotStartKeepsTheLauncherRunning) {
  server_.route("GET", "/files/installer.run", Reply::bytes("installer"));
  bool exit_requested = false;
  InstallContext context;
  // A shell path that does not exist, so the spawn fails.
  context.shell = (tmp_ / "no-such-shell").string();
  context.request_exit = [&](int) { exit_requested = true; };
  auto done = install_launcher_update(offer_for("installer"), context);
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.error().starts_with("Impossible de lancer l'installation automatique via " + context.shell + ": "))
      << done.error();
  // When the spawn fails, the launcher is not asked to exit, and the folder with the verified
  // installer is removed.
  EXPECT_FALSE(exit_requested);
  EXPECT_TRUE(entries(tmp_.path()).empty());
}

TEST(RestartScript, MatchesTheGoldenText) {
  std::string text = restart_script_text("/tmp/PelluxLauncher-update-Ab12/PelluxLauncher-1.2-setup.run",
                                         "/home/O'Brien/.local/opt/pellux-launcher/pellux-launcher", 4242);
  // The launcher path holds a single quote, to check the quoting in the golden text.
  EXPECT_EQ(text, testing::read_file(fs::path(PELLUX_UPDATER_GOLDEN) / "restart.sh"));
  // A quote closes the single-quoted string, is added as \', and the string reopens: a'b gives
  // 'a'\''b'.
  EXPECT_EQ(sh_quoted("a'b"), "'a'\\''b'");
  // Inside single quotes, $, backticks and double quotes stay literal and need no escaping.
  EXPECT_EQ(sh_quoted("$x `y` \"z\""), "'$x `y` \"z\"'");
}

}  // namespace
}  // namespace pellux::updater
