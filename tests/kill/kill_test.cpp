// Every store family written by a child that is killed (SIGKILL) at random moments: after each
// kill every file holds the old or the new content exactly, and once the leftovers are stale one
// normal start and the next run of the interrupted work (for the player's files, a real sync of
// their instance's server profile against fixture hosts) leave no temporary file of ours.
// PELLUX_KILL_ROUNDS sets the kills per family (50 by default).
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/setup.hpp"
#include "families.hpp"
#include "minecraft/install_job.hpp"
#include "net/transfer_temporaries.hpp"
#include "platform/credential_store.hpp"
#include "platform/process.hpp"
#include "records/codec.hpp"
#include "server_profiles/sync.hpp"
#include "storage/data_folder.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"
#include "support/mojang_fixture.hpp"
#include "support/temp_data_home.hpp"
#include "util/fs/read.hpp"
#include "util/fs/tree.hpp"

namespace fs = std::filesystem;
using namespace pellux;
using namespace pellux::testing::kill;

namespace {

using Files = std::map<std::string, std::string>;  // relative path → bytes

bool is_ours(const std::string& name) {
  return util::is_atomic_temporary_name(name) || net::is_transfer_temporary(name);
}

// Every regular file under `root` outside our temporaries (a temporary folder counts whole).
Files snapshot(const fs::path& root) {
  Files files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (is_ours(it->path().filename().string())) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      auto bytes = util::read_file_bytes(it->path());
      files[it->path().lexically_relative(root).generic_string()] = bytes ? *bytes : "<unreadable>";
    }
  }
  return files;
}

std::vector<fs::path> temporaries_of_ours(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (is_ours(it->path().filename().string())) {
      found.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  return found;
}

std::optional<std::string> at(const Files& files, const std::string& path) {
  auto it = files.find(path);
  return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string shown(const std::optional<std::string>& bytes) {
  if (!bytes) return "<absent>";
  return bytes->size() > 300 ? bytes->substr(0, 300) + "…" : *bytes;
}

int kill_rounds() {
  if (const char* rounds = std::getenv("PELLUX_KILL_ROUNDS")) return std::max(1, std::atoi(rounds));
  return 50;
}

class KillStores : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    platform::set_credential_store(nullptr);  // the real keyring: the writer process shares it
    family_ = find_family(GetParam());
    ASSERT_NE(family_, nullptr);
    if (GetParam() == "install") serve_two_versions();
    if (personal()) serve_profile();
    if (GetParam() == "personal-files-copied") server_profiles::testing::set_links_refused(true);
  }
  void TearDown() override {
    server_profiles::testing::set_links_refused(false);
    server_profiles::testing::set_removal_moves_refused(0);
    if (writing_ > 0) ::kill(writing_, SIGKILL);
    stop_writers();
  }

  // Two Mojang hosts serving the same version with another client jar.
  void serve_two_versions() {
    mojang_a_.emplace(server_a_);
    mojang_b_.emplace(server_b_);
    mojang_a_->add_real_version("mojang-version-1.20.1.json");
    auto version = mojang_b_->add_real_version("mojang-version-1.20.1.json");
    const std::string client = "the other client jar";
    mojang_b_->add_body("/client/other.jar", client);
    version["downloads"]["client"] = {{"url", server_b_.url("/client/other.jar")},
                                      {"sha1", pellux::testing::MojangFixture::sha1(client)},
                                      {"size", client.size()}};
    mojang_b_->serve_version(std::string(kInstallVersion), version);
    env_a_.emplace(kMetaUrlA, server_a_.base_url());
    env_b_.emplace(kMetaUrlB, server_b_.base_url());
  }

  // The services host listing the profile the player's files' instance is bound to, its pack one
  // mod, and Mojang serving the profile's game version: all that sync needs.
  void serve_profile() {
    mojang_a_.emplace(server_a_);
    mojang_a_->add_real_version("mojang-version-1.20.1.json");
    const std::string mod = "the server's mod";
    server_b_.route("GET", "/files/serveur.jar", pellux::testing::Reply::bytes(mod));
    const nlohmann::json file = {{"path", "mods/serveur.jar"},
                                 {"url", server_b_.url("/files/serveur.jar")},
                                 {"size", mod.size()},
                                 {"sha1", pellux::testing::MojangFixture::sha1(mod)}};
    server_b_.route("GET", "/packs/serveur.json",
                    pellux::testing::Reply::json({{"version", "1.0"}, {"files", nlohmann::json::array({file})}}));
    const nlohmann::json profile = {{"id", std::string(kPersonalProfile)},
                                    {"name", "Serveur"},
                                    {"description", "Serveur tué"},
                                    {"minecraftVersion", std::string(kInstallVersion)},
                                    {"loader", {{"type", "vanilla"}}},
                                    {"pack", {{"version", "1.0"}, {"manifest", "/packs/serveur.json"}}}};
    const nlohmann::json catalog = {
        {"version", 2}, {"updatedAt", nullptr}, {"servers", nlohmann::json::array({profile})}};
    server_b_.route("POST", "/api/catalog.php", pellux::testing::Reply::json(catalog));
    services_.emplace(net::Service::Services, server_b_.base_url());
  }

  fs::path root() const { return home_.data_home(); }
  bool personal() const { return GetParam().starts_with("personal-files"); }

  // After each kill, what a sync of the player's files does first: a complete backup goes back,
  // an incomplete one goes. The real sync runs once at the end: each run rewrites the instance's
  // record and marker, which the two contents do not hold.
  void recover() {
    if (personal()) {
      const fs::path game = game_of(kPersonalInstance);
      auto backup = server_profiles::backup_personal_files(game, {});
      ASSERT_TRUE(backup.ok()) << backup.error();
      ASSERT_TRUE(server_profiles::restore_personal_files(game, *backup).ok());
    }
  }

  // Each file `keep` accepts holds one of its two contents (or is absent where one of them has no
  // such file). A copy a restore kept aside (under a fresh name each time) holds a content some
  // file held.
  void expect_old_or_new(const Files& a, const Files& b, const std::string& when,
                         const std::function<bool(const std::string&)>& keep = {}) {
    const Files now = snapshot(root());
    std::set<std::string> paths;
    std::set<std::string> contents;
    for (const Files* files : {&a, &b, &now}) {
      for (const auto& [path, bytes] : *files) {
        if (!keep || keep(path)) paths.insert(path);
        if (files != &now) contents.insert(bytes);
      }
    }
    for (const auto& path : paths) {
      if (path.find(server_profiles::kOlderBackupPrefix) != std::string::npos) {
        const auto value = at(now, path);
        EXPECT_TRUE(value && contents.contains(*value)) << when << ": " << path << " holds " << shown(value);
        continue;
      }
      auto value = at(now, path);
      EXPECT_TRUE(value == at(a, path) || value == at(b, path))
          << when << ": " << path << " holds " << shown(value) << "\nold or new: " << shown(at(a, path))
          << "\nor: " << shown(at(b, path));
    }
  }

  void check_files(const Files& a, const Files& b, int round) {
    if (GetParam() == "instance-create-delete") return check_instances(round);
    expect_old_or_new(a, b, "kill " + std::to_string(round));
    if (GetParam() == "account-removal") {
      auto index = storage::load_account_index();
      ASSERT_TRUE(index.ok()) << index.error();
      for (const auto& account : index->accounts) {
        auto tokens = storage::load_account_tokens(account.id);
        EXPECT_TRUE(tokens.ok()) << "kill " << round << ": " << account.id << ": " << tokens.error();
      }
    }
  }

  // An instance is there whole (its record and its five folders) or not at all.
  void check_instances(int round) {
    const fs::path instances = storage::instances_dir().value();
    int count = 0;
    for (const auto& entry : fs::directory_iterator(instances)) {
      const std::string name = entry.path().filename().string();
      if (is_ours(name)) continue;
      ++count;
      auto text = util::read_file_utf8(entry.path() / "instance.json");
      ASSERT_TRUE(text.ok()) << "kill " << round << ": " << name << ": " << text.error();
      auto record = records::from_text<records::MinecraftInstance>(*text);
      ASSERT_TRUE(record.ok()) << "kill " << round << ": " << record.error();
      EXPECT_EQ(record->id, name);
      std::set<std::string> folders;
      for (const auto& sub : fs::directory_iterator(entry.path() / "minecraft")) {
        folders.insert(sub.path().filename().string());
      }
      EXPECT_EQ(folders, (std::set<std::string>{"config", "mods", "resourcepacks", "saves", "shaderpacks"}))
          << "kill " << round << ": " << name;
    }
    EXPECT_LE(count, 1) << "kill " << round;
  }

  // The writer program; each round forks a writer from it, killed `delay` after it starts.
  void start_writers() {
    platform::SpawnOptions options;
    options.program = PELLUX_KILL_WRITER;
    options.args = {GetParam()};
    options.input = platform::StreamMode::Pipe;
    options.output = platform::StreamMode::Pipe;
    auto child = platform::spawn_process(options);
    ASSERT_TRUE(child.ok()) << child.error();
    writers_ = std::move(*child);
  }

  void stop_writers() {
    if (writers_.pid < 0) return;
    writers_.input.reset();
    (void)platform::wait_process(writers_.pid);
    writers_.pid = -1;
  }

  template <typename T>
  void read_from_writers(T& value, int round) {
    pollfd ready{writers_.output.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "kill " << round << ": the writer program does not answer";
    ASSERT_EQ(::read(writers_.output.get(), &value, sizeof value), static_cast<ssize_t>(sizeof value))
        << "kill " << round << ": the writer program ended";
  }

  void kill_writer(std::chrono::microseconds delay, int round) {
    ASSERT_EQ(::write(writers_.input.get(), "g", 1), 1);
    read_from_writers(writing_, round);
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(delay);
    ::kill(writing_, SIGKILL);
    char ended = 0;
    read_from_writers(ended, round);
    writing_ = -1;
    ASSERT_EQ(ended, 'k') << "kill " << round << ": the writer failed (its error is above)";
  }

  void age_leftovers() {
    const auto past = std::chrono::system_clock::now() - util::kStaleTemporaryAge - std::chrono::minutes(1);
    const timespec when{std::chrono::system_clock::to_time_t(past), 0};
    const timespec times[2] = {when, when};
    for (const auto& path : temporaries_of_ours(root())) ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  pellux::testing::TempDataHome home_;
  pellux::testing::FixtureServer server_a_;
  pellux::testing::FixtureServer server_b_;
  std::optional<pellux::testing::MojangFixture> mojang_a_;
  std::optional<pellux::testing::MojangFixture> mojang_b_;
  std::optional<pellux::testing::ScopedEnv> env_a_;
  std::optional<pellux::testing::ScopedEnv> env_b_;
  std::optional<pellux::testing::ScopedServiceUrl> services_;
  const Family* family_ = nullptr;
  platform::ChildProcess writers_;
  pid_t writing_ = -1;  // the forked writer not yet reported ended
};

TEST_P(KillStores, EveryFileIsOldOrNewAndNoLeftoverOutlivesTheNextStart) {
  ASSERT_TRUE(storage::ensure_data_layout().ok());
  auto prepared = family_->prepare();
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  // Twice through both contents, so files that keep the one before (a backup) settle; the time
  // of a write sets the span the kills fall in.
  const auto started = std::chrono::steady_clock::now();
  for (int content : {0, 1, 0}) ASSERT_TRUE(family_->write(content).ok());
  const Files a = snapshot(root());
  ASSERT_TRUE(family_->write(1).ok());
  const Files b = snapshot(root());
  const auto per_write =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 4;

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> delay(0, std::max<std::int64_t>(2 * per_write.count(), 1000));
  const int rounds = kill_rounds();
  start_writers();
  for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
    kill_writer(std::chrono::microseconds(delay(random)), round);
    recover();
    check_files(a, b, round);
    if (HasFailure()) break;
  }
  stop_writers();

  age_leftovers();
  auto started_up = app::app_setup([](std::shared_ptr<minecraft::PresenceChannel>) {});
  ASSERT_TRUE(started_up.ok()) << started_up.error();
  if (personal()) {
    // The sync command's own run, its install included; the player's files come through it.
    auto synced = server_profiles::sync_server_profile_task(jobs::Job({}, server_profiles::kProgressEvent),
                                                            kPersonalProfile, minecraft::install_version_and_loader);
    ASSERT_TRUE(synced.ok()) << synced.error();
    EXPECT_EQ(synced->id, kPersonalInstance);
    const std::string game = "instances/" + std::string(kPersonalInstance) + "/minecraft/";
    expect_old_or_new(a, b, "after the sync", [&](const std::string& path) {
      return path == game + "options.txt" || path.starts_with(game + "resourcepacks/") ||
             path.starts_with(game + "shaderpacks/");
    });
  }
  if (GetParam() == "account-removal") {
    ASSERT_TRUE(storage::remove_account_body("nobody").ok());
    auto index = storage::load_account_index();
    ASSERT_TRUE(index.ok());
    auto users = platform::credential_store()->users("PelluxLauncher");
    ASSERT_TRUE(users.ok()) << users.error();
    for (const auto& user : *users) {
      const bool named = std::any_of(index->accounts.begin(), index->accounts.end(),
                                     [&](const records::AccountMeta& a) { return user.starts_with(a.id); });
      EXPECT_TRUE(named) << user << " outlived the sweep";
    }
    storage::delete_account_secrets(std::string(kKeptAccount));
    storage::delete_account_secrets(std::string(kRemovedAccount));
  }
  if (GetParam() == "install") {
    ASSERT_TRUE(family_->write(0).ok());
  }
  // The start-up sweeps run on the command pool, off the path to the first paint.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!temporaries_of_ours(root()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(temporaries_of_ours(root()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Families, KillStores,
                         ::testing::Values("settings", "accounts", "account-removal", "instance-create-delete",
                                           "instance-update", "access-keys", "resource-packs", "options-copy",
                                           "personal-files", "personal-files-copied", "personal-files-changed",
                                           "personal-files-before-act", "personal-files-removal",
                                           "personal-files-removal-staged", "personal-files-removal-in-place",
                                           "install"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
