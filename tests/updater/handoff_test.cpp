// The hand-off as it really runs: the restart script under sh, and the whole update through a copy
// of pellux-invoke installed where the launcher lives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "update_kit.hpp"
#include "updater/restart_script.hpp"
#include "util/base64.hpp"

namespace pellux::updater {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Waits (bounded) until `path` holds a line equal to `line`; the content read last.
std::string wait_for_line(const fs::path& path, const std::string& line) {
  std::string content;
  // Up to 200 tries 100 ms apart, about 20 s. The line must end with "\n", so a half-written last
  // line does not match.
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    // The file may not exist yet, because the launcher writes it after the script runs; the
    // error_code keeps exists from throwing.
    if (fs::exists(path, ec)) {
      content = read_file(path);
      if (content.find(line + "\n") != std::string::npos) return content;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return content;
}

void write_program(const fs::path& path, const std::string& text) {
  write_file(path, text);
  // owner_all (0700) lets sh and exec both run the file.
  fs::permissions(path, fs::perms::owner_all);
}

// A pid that has ended and been reaped.
pid_t ended_pid() {
  // The child exits at once and is reaped before the pid is returned, so a script handed this pid
  // does not find that process running.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A launcher that notes in `log` that it started, with its argument count.
std::string started_note(const fs::path& log) {
  // Appends "started N", where N is its argument count; "started 0" below shows the launcher is
  // started with no arguments.
  return "#!/bin/sh\necho \"started $#\" >> '" + log.string() + "'\n";
}

// Installs a package made of the real installer header and a layout whose launcher runs
// `launcher_text`, for `home` with its menu entry under `data_home`.
void install_package(const fs::path& home, const fs::path& data_home, const std::string& launcher_text) {
  // The package is the real installer header with a gzipped tar of the layout appended, the format
  // the header is expected to unpack. It is installed with --silent for `home`, while the menu
  // entry goes under `data_home`.
  testing::ScratchDir work;
  const fs::path layout = work / "layout";
  const fs::path packaging = PELLUX_PACKAGING_DIR;
  write_program(layout / "pellux-launcher", launcher_text);
  write_program(layout / "libexec/pellux-exchange-folders", "#!/bin/sh\nexit 1\n");
  fs::create_directories(layout / "share/applications");
  fs::copy_file(packaging / "pellux-launcher.desktop.in", layout / "share/applications/pellux-launcher.desktop");
  write_file(layout / "share/icons/hicolor/256x256/apps/pellux-launcher.png", "icon");
  const fs::path package = work / "setup.run";
  // Paths are passed through sh_quoted because a test home holds quotes, dollars and backslashes.
  auto made = testing::run_command("cp " + sh_quoted((packaging / "installer-header.sh").native()) + " " +
                                   sh_quoted(package.native()) + " && tar -C " + sh_quoted(layout.native()) +
                                   " -cf - . | gzip >> " + sh_quoted(package.native()));
  ASSERT_EQ(made.status, 0);
  // 2>&1 puts the installer's errors into the output shown when the assertion fails.
  auto installed = testing::run_command("HOME=" + sh_quoted(home.native()) + " XDG_DATA_HOME=" +
                                        sh_quoted(data_home.native()) + " sh " + sh_quoted(package.native()) +
                                        " --silent 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.output;
}

// The script, run by sh, picks the first launcher it finds. The installer it runs is not executable,
// as on a temporary folder mounted noexec.
TEST(RestartScriptRun, StartsTheFirstLauncherFound) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& home, const fs::path& log)> prepare;
    bool started;
  } cases[] = {
      {"local bin",
       [](const fs::path& home, const fs::path& log) {
         write_program(home / ".local/bin/pellux-launcher", started_note(log));
       },
       true},
      {"desktop entry",
       [](const fs::path& home, const fs::path& log) {
         fs::path program = home / "Mes Programmes/pellux launcher";
         write_program(program, started_note(log));
         write_file(home / ".local/share/applications/pellux-launcher.desktop",
                    "[Desktop Entry]\nType=Application\nExec=\"" + program.string() + "\" %U\nExec=/bin/false\n");
       },
       true},
      {"desktop entry with a command",
       [](const fs::path& home, const fs::path&) {
         // An Exec holding a shell command is not run: nothing starts and the file "x" is not
         // created (checked below).
         write_file(home / ".local/share/applications/pellux-launcher.desktop",
                    "[Desktop Entry]\nExec=/bin/true; touch x\n");
       },
       false},
      {"Exec of another group than the desktop entry",
       [](const fs::path& home, const fs::path& log) {
         // Only the [Desktop Entry] group counts. The Exec of the action group, which would start
         // the program, is ignored, and the entry's own Exec names a missing program.
         fs::path program = home / "programme";
         write_program(program, started_note(log));
         write_file(home / ".local/share/applications/pellux-launcher.desktop",
                    "[Desktop Action x]\nExec=" + program.string() + "\n[Desktop Entry]\nExec=/nowhere/x\n");
       },
       false},
      {"desktop entry written by the installer for a home holding \\ \" $ ` % and a blank",
       [](const fs::path& home, const fs::path& log) {
         // The installer writes a menu entry under home/.local/share that points into this awkward
         // home. This checks that the script reads back the installer's own Exec quoting.
         const fs::path other_home = home.parent_path() / "a\\b \"c\" $d `e` 100%";
         fs::create_directories(other_home);
         install_package(other_home, home / ".local/share", started_note(log));
         ASSERT_TRUE(fs::exists(other_home / ".local/opt/pellux-launcher/pellux-launcher"));
       },
       true},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    const fs::path home = dir / "home";
    const fs::path log = dir / "log";
    fs::create_directories(home);
    c.prepare(home, log);
    // The installer has no shebang and no execute bit (next line), so the script must run it
    // through sh.
    write_file(dir / "installer", "echo \"installer $*\" >> '" + log.string() + "'\n");
    fs::permissions(dir / "installer", fs::perms::owner_read | fs::perms::owner_write);
    write_program(dir / "restart.sh",
                  restart_script_text(dir / "installer", dir / "gone/pellux-launcher", ended_pid()));
    // XDG_DATA_HOME is unset so that the menu entry is looked for under HOME/.local/share.
    auto run = testing::run_command("cd " + testing::quoted(dir.path()) + " && env -u XDG_DATA_HOME HOME=" +
                                    testing::quoted(home) + " sh ./restart.sh");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_FALSE(fs::exists(dir / "restart.sh")) << c.name;
    if (c.started) {
      // The installer always runs first with --silent, and the launcher is started after it.
      EXPECT_EQ(wait_for_line(log, "started 0"), "installer --silent\nstarted 0\n") << c.name;
    } else {
      EXPECT_EQ(read_file(log), "installer --silent\n") << c.name;
      EXPECT_FALSE(fs::exists(dir / "x")) << c.name;
    }
  }
}

// The built launcher carries the key of its build settings, never the test key.
TEST(UpdateKey, TheLauncherHoldsNoTestKey) {
  // The built launcher binary is read whole; the size guard makes sure a real program was read.
  std::string program = read_file(PELLUX_LAUNCHER_PROGRAM);
  ASSERT_GT(program.size(), 100000u);
  std::string key = testing::test_public_key();
  // Decoded minisign public key minus its 2-byte algorithm tag and 8-byte key id, leaving the raw
  // key bytes, which are also searched for.
  std::string raw = util::base64_decode(key)->substr(10);
  EXPECT_EQ(program.find(key), std::string::npos);
  EXPECT_EQ(program.find(raw), std::string::npos);
}

// A copy of pellux-invoke is installed at HOME/.local/opt/pellux-launcher/pellux-launcher, so the
// update is handed to a program living where an installed launcher lives.
class WholeHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_);
    fs::create_directories(home_);
    fs::path launcher = home_ / ".local/opt/pellux-launcher/pellux-launcher";
    fs::create_directories(launcher.parent_path());
    fs::copy_file(PELLUX_INVOKE_TOOL, launcher);
    fs::permissions(launcher, fs::perms::owner_all);
    launcher_ = launcher;
  }

  // Runs the installed copy with the command; `pid_file` receives its pid as soon as it starts.
  struct Run {
    int status = -1;
    std::string output;
    std::string events;
  };
  // Display variables are removed, and HOME, TMPDIR, XDG_DATA_HOME and the services URL point into
  // the scratch folder and the fixture server. The run is bounded to 60 s and 1 MiB of captured
  // output, and stderr is kept as the event stream.
  Run invoke(const std::string& command, const std::string& args) {
    platform::SpawnOptions options;
    options.program = launcher_.string();
    options.args = {command, args};
    auto env = platform::environment_without(
        {"DISPLAY", "WAYLAND_DISPLAY", "HOME", "TMPDIR", "XDG_DATA_HOME", "PELLUX_SERVICES_URL"});
    env.push_back("HOME=" + home_.string());
    env.push_back("TMPDIR=" + tmp_.string());
    env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env.push_back("PELLUX_SERVICES_URL=" + server_.base_url());
    options.environment = env;
    options.input = platform::StreamMode::Null;
    options.output = platform::StreamMode::Pipe;
    options.error = platform::StreamMode::Pipe;
    auto captured = platform::run_captured(options, std::chrono::seconds(60), 1 << 20);
    Run run;
    if (!captured) {
      ADD_FAILURE() << captured.error();
      return run;
    }
    // A run ended without an exit code (for instance by a signal) reports -1.
    run.status = captured->status.code.value_or(-1);
    run.output = captured->output;
    run.events = captured->error;
    return run;
  }

  // Signs the body with the test key, or with `secret` when one is given. The installer is served
  // under an absolute URL, and the descriptor offers version 1.2.
  void serve_descriptor(const std::string& installer_body, const fs::path& secret = {}) {
    write_file(dir_ / "signed.run", installer_body);
    std::string signature = util::base64_encode(testing::minisign_sign(dir_ / "signed.run", false, secret));
    server_.route("GET", "/files/PelluxLauncher-1.2-setup.run", testing::Reply::bytes(installer_body));
    nlohmann::json latest = {{"version", "1.2"},
                             {"url", server_.url("/files/PelluxLauncher-1.2-setup.run")},
                             {"signature", signature}};
    server_.route("GET", "/updates/linux/latest.json", testing::Reply::json(latest));
  }

  std::string checked_offer() {
    Run check = invoke("check_launcher_update", "{}");
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(check.output.starts_with("OK {")) << check.output;
    // Strips "OK " and the final newline: "OK {}\n" (6 bytes) gives substr(3, 2) = "{}".
    return check.output.substr(3, check.output.size() - 4);
  }

  testing::ScratchDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path tmp_ = dir_ / "tmp";
  fs::path launcher_;
  testing::FixtureServer server_;
};

TEST_F(WholeHandOff, AnswersTheDoneTexts) {
  server_.route("GET", "/updates/linux/latest.json", testing::Reply::status_only(404));
  // Errors come back as a JSON-quoted string after "ERR ", one line each.
  EXPECT_EQ(invoke("check_launcher_update", "{}").output, "ERR \"Serveur de mise à jour: HTTP 404 Not Found\"\n");
  server_.route("GET", "/updates/linux/latest.json",
                testing::Reply::json_text(R"({"version":"1.1.3","url":"u","signature":"s"})"));
  EXPECT_EQ(invoke("check_launcher_update", "{}").output, "OK null\n");

  // Signed with a key the launcher does not trust.
  serve_descriptor("#!/bin/sh\nexit 0\n", testing::make_other_key(dir_.path()));
  Run install = invoke("install_launcher_update", "{\"update\":" + checked_offer() + "}");
  EXPECT_EQ(install.output, "ERR \"SECURITE: la signature de la mise à jour est invalide. Installation annulée.\"\n");
  EXPECT_EQ(install.status, 1);  // no exit request
  // The download stage was reported but the install stage never was: the refusal falls between
  // them.
  EXPECT_NE(install.events.find("\"stage\":\"download\""), std::string::npos) << install.events;
  EXPECT_EQ(install.events.find("\"stage\":\"install\""), std::string::npos) << install.events;
  for (const auto& folder : fs::directory_iterator(tmp_)) {
    EXPECT_FALSE(fs::exists(folder.path() / "PelluxLauncher-update-1.2-restart.sh"));
  }
}

TEST_F(WholeHandOff, InstallsAndStartsTheNewLauncher) {
  const fs::path log = dir_ / "log";
  const fs::path pid_file = dir_ / "launcher.pid";
  // The fake installer notes how it was run and whether the launcher still lives, then replaces
  // the launcher with one that only notes that it started.
  serve_descriptor("#!/bin/sh\n"
                   "if kill -0 \"$(cat '" + pid_file.string() + "')\" 2>/dev/null; then state=alive; else state=gone; fi\n"
                   "echo \"installer $* launcher-$state\" >> '" + log.string() + "'\n"
                   "launcher=\"$HOME/.local/opt/pellux-launcher/pellux-launcher\"\n"
                   "rm -f \"$launcher\"\n"
                   "printf '#!/bin/sh\\necho launcher >> \"%s\"\\n' '" + log.string() + "' > \"$launcher\"\n"
                   "chmod 700 \"$launcher\"\n");
  const std::string offer = checked_offer();

  // Spawned by hand so that its pid is in the file before it can end.
  platform::SpawnOptions options;
  options.program = launcher_.string();
  options.args = {"install_launcher_update", "{\"update\":" + offer + "}"};
  // PELLUX_SERVICES_URL is not needed here: the offer already carries the absolute installer URL.
  auto env = platform::environment_without({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "TMPDIR", "XDG_DATA_HOME"});
  env.push_back("HOME=" + home_.string());
  env.push_back("TMPDIR=" + tmp_.string());
  env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
  options.environment = env;
  options.input = platform::StreamMode::Null;
  options.output = platform::StreamMode::Pipe;
  options.error = platform::StreamMode::Null;
  auto child = platform::spawn_process(options);
  ASSERT_TRUE(child.ok()) << child.error();
  write_file(pid_file, std::to_string(child->pid));
  std::string output;
  char buffer[4096];
  // Reads stdout until end of file, retrying reads cut by a signal; any other read error fails the
  // test.
  for (ssize_t n; (n = ::read(child->output.get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    output.append(buffer, static_cast<std::size_t>(n));
  }
  auto status = platform::wait_process(child->pid);  // reaped: the script may go on
  ASSERT_TRUE(status.ok());
  // "OK true" is the answer given just before the launcher ends itself.
  EXPECT_EQ(output, "OK true\n");
  EXPECT_EQ(status->code, 0);

  // The installer saw the old launcher gone, then the launcher it left in place was started.
  EXPECT_EQ(wait_for_line(log, "launcher"), "installer --silent launcher-gone\nlauncher\n");
  // The installer stays in its private folder; the script removes itself.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(tmp_)) folders.push_back(entry.path());
  // Exactly one private folder was made under TMPDIR.
  ASSERT_EQ(folders.size(), 1u);
  // The script removes itself after starting the launcher, possibly after this point, so this
  // waits up to 5 s.
  for (int i = 0; i < 50 && fs::exists(folders[0] / "PelluxLauncher-update-1.2-restart.sh"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(fs::exists(folders[0] / "PelluxLauncher-update-1.2-restart.sh"));
  EXPECT_TRUE(fs::exists(folders[0] / "PelluxLauncher-1.2-setup.run"));
}

}  // namespace
}  // namespace pellux::updater
