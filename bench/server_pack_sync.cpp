// server_pack_sync: times a quick server-profile sync against a local HTTP server.
//
//   server_pack_sync [--files N] [--mib N] [--delay-ms N] [--personal N] [--removed N]
//
// A child process serves a catalog with one profile, its manifest, and N pack files (300 by
// default) of mixed sizes, M MiB in all (500 by default), each answered after the given delay and
// made on the fly from its index. The sync runs twice on one data folder, printing per run:
//
//   run=1 files=… bytes=… requests=… wall_ms=… peak_rss_kib=…
//
// files: pack files downloaded; bytes: pack file bytes the server sent; requests: every request
// the server answered; peak_rss_kib: this process's peak resident size during the run. The repeat
// should cost 2 requests (catalog and manifest) and 0 bytes.
//
// --personal N: after the first run, the instance gets N small files of the player's in
// shaderpacks/extracted/ (an unzipped shader pack), which the repeat keeps aside and puts back.
// Compare its run=2 wall_ms with the same command at --personal 0.
//
// Repeats in the manifest, each replacing the pack files above (--files and --mib are ignored):
//
//   --repeat-file N: `options.txt` listed N times (size and SHA-1 given); the child prints the
//     manifest's length as `manifest_bytes=…`. About 520,000 gives a manifest just under the
//     64 MiB reply ceiling.
//   --addresses K: the repeats go round K addresses (1 by default), each with its own content.
//   --remove-repeats N: `resourcepacks` in the remove list N times.
//   --locked N: after the first run, the instance gets resourcepacks/locked/ holding N files of the
//     player's, the folder made unremovable (0555, and immutable when run as root).
//
// --removed N: the manifest removes shaderpacks/extracted/, which gets N files of the player's
// after the first run; during the repeat the game saves a new file there every 20 ms, from the
// pack's last file step to the sync's end. After run=2 one more line:
//
//   saves=… lost=… lost_from_ms=… lost_to_ms=…
//
// saves: saves the file system took; lost: those found nowhere below the instance folder after
// the sync; lost_from_ms, lost_to_ms: when the first and last lost save were made, after the
// pack's last file step (-1 when none was lost). Compare run=2 peak_rss_kib with --removed 0.
//
// --mount parent|self (with --removed): the bench runs in a mount namespace of its own (root
// only) and mounts a tmpfs at shaderpacks/ or at shaderpacks/extracted/ itself before the
// player's files are placed, so the removed folder cannot leave its file system whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "child_server.hpp"
#include "server_profiles/sync.hpp"
#include "storage/instance_store.hpp"
#include "support/fixture_server.hpp"
#include "support/immutable.hpp"
#include "util/hash.hpp"

namespace {

using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;

struct Options {
  std::size_t files = 300;
  std::size_t mib = 500;
  long delay_ms = 0;
  std::size_t personal = 0;
  // Repeats in the manifest.
  std::size_t repeat_file = 0;
  std::size_t addresses = 1;
  std::size_t remove_repeats = 0;
  std::size_t locked = 0;
  std::size_t removed = 0;
  std::string mount;  // "parent" or "self": a tmpfs there
};

// A tmpfs at the removed folder's parent or at the folder itself, in this process's own mounts.
pellux::Status mount_for_removal(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return pellux::fail(ec.message());
  if (::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0) {
    return pellux::fail(std::string("mount: ") + std::strerror(errno));
  }
  return {};
}

// An unzipped shader pack: `count` files of 1 to 4 KiB in a few folders.
pellux::Status place_personal_files(const std::filesystem::path& game, std::size_t count) {
  const std::filesystem::path root = game / "shaderpacks" / "extracted";
  for (std::size_t i = 0; i < count; ++i) {
    const std::filesystem::path folder = root / ("dir" + std::to_string(i % 20));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return pellux::fail(ec.message());
    const std::string bytes((1 + i % 4) * 1024, static_cast<char>('a' + i % 26));
    std::FILE* file = std::fopen((folder / ("file" + std::to_string(i) + ".glsl")).c_str(), "wb");
    if (file == nullptr) return pellux::fail("cannot write a personal file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ::sync();  // files the player had for a while, not still in the page cache to write
  return {};
}

// The game saving a new file into `folder` every 20 ms on a thread of its own, from start() to
// stop(); report() then looks for each save the file system took below the instance folder.
class SavingGame {
 public:
  explicit SavingGame(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~SavingGame() { stop(); }

  void start() {
    if (thread_.joinable()) return;
    started_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] {
      for (int i = 0; !ended_; ++i) {
        const std::string name = "save-" + std::to_string(i) + ".txt";
        const auto at = std::chrono::steady_clock::now() - started_;
        std::FILE* file = std::fopen((folder_ / name).c_str(), "wbx");
        if (file != nullptr) {
          const bool written = std::fputs(name.c_str(), file) >= 0;
          if (std::fclose(file) == 0 && written) {
            saves_.push_back({name, std::chrono::duration_cast<std::chrono::milliseconds>(at).count()});
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }

  void stop() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
  }

  void report() const {
    std::set<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder_.parent_path().parent_path().parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("save-")) found.insert(name);
    }
    std::size_t lost = 0;
    long long from = -1, to = -1;
    for (const auto& [name, at] : saves_) {
      if (found.contains(name)) continue;
      ++lost;
      if (from < 0) from = at;
      to = at;
    }
    std::printf("saves=%zu lost=%zu lost_from_ms=%lld lost_to_ms=%lld\n", saves_.size(), lost, from, to);
  }

 private:
  std::filesystem::path folder_;
  std::chrono::steady_clock::time_point started_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
  std::vector<std::pair<std::string, long long>> saves_;
};

// Sizes in the ratio 1:4:16 repeating, scaled so that they add up to the whole.
std::vector<std::size_t> file_sizes(const Options& options) {
  std::vector<std::size_t> weights;
  std::size_t sum = 0;
  for (std::size_t i = 0; i < options.files; ++i) {
    weights.push_back(std::size_t{1} << (2 * (i % 3)));
    sum += weights.back();
  }
  const std::size_t total = options.mib << 20;
  for (auto& w : weights) w = total / sum * w;
  return weights;
}

// Bytes of pack file `index`, the same at every request.
std::string pack_bytes(std::size_t size, std::uint64_t index) {
  std::string out(size, '\0');
  std::uint64_t x = index * 0x9E3779B97F4A7C15ull + 7;
  for (char& c : out) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    c = static_cast<char>(x >> 56);
  }
  return out;
}

struct Counters {
  std::atomic<std::uint64_t> requests{0};
  std::atomic<std::uint64_t> bytes{0};
};

// `options.txt` listed `repeat_file` times round `addresses` addresses, and `resourcepacks`
// removed `remove_repeats` times. Answers the sizes of the files served.
std::vector<std::size_t> repeated_entries(FixtureServer& server, const Options& options, nlohmann::json& manifest) {
  std::vector<std::size_t> sizes;
  std::vector<nlohmann::json> entries;
  for (std::size_t k = 0; k < options.addresses; ++k) {
    sizes.push_back(64 + k);
    entries.push_back({{"path", "options.txt"},
                       {"url", server.url("/files/" + std::to_string(k))},
                       {"size", sizes[k]},
                       {"sha1", pellux::util::digest_hex(pellux::util::DigestKind::Sha1, pack_bytes(sizes[k], k))}});
  }
  for (std::size_t i = 0; i < options.repeat_file; ++i) manifest["files"].push_back(entries[i % entries.size()]);
  if (options.remove_repeats > 0) manifest["remove"] = std::vector<std::string>(options.remove_repeats, "resourcepacks");
  return sizes;
}

// The player's folder that no removal gets through: its files stay whatever the pack says.
pellux::Status place_locked_folder(const std::filesystem::path& game, std::size_t count, bool on) {
  const std::filesystem::path folder = game / "resourcepacks" / "locked";
  if (on) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return pellux::fail(ec.message());
    for (std::size_t i = 0; i < count; ++i) {
      std::FILE* file = std::fopen((folder / ("pack" + std::to_string(i) + ".zip")).c_str(), "wb");
      if (file == nullptr) return pellux::fail("cannot write a locked file");
      std::fputs("mine", file);
      std::fclose(file);
    }
  }
  ::chmod(folder.c_str(), on ? 0555 : 0755);
  // Root passes 0555: the immutable flag stops root too.
  if (::geteuid() == 0 && !pellux::testing::set_immutable(folder, on)) {
    return pellux::fail("cannot set the folder's immutable flag");
  }
  return {};
}

void serve(FixtureServer& server, const Options& options, Counters& counters) {
  nlohmann::json manifest = {{"version", "1"}, {"files", nlohmann::json::array()}};
  std::vector<std::size_t> sizes;
  if (options.repeat_file > 0 || options.remove_repeats > 0) {
    sizes = repeated_entries(server, options, manifest);
    std::printf("manifest_bytes=%zu\n", manifest.dump().size());
    std::fflush(stdout);
  } else {
    sizes = file_sizes(options);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      manifest["files"].push_back(
          {{"path", "mods/bench-" + std::to_string(i) + ".jar"},
           {"url", server.url("/files/" + std::to_string(i))},
           {"size", sizes[i]},
           {"sha1", pellux::util::digest_hex(pellux::util::DigestKind::Sha1, pack_bytes(sizes[i], i))}});
    }
  }
  if (options.removed > 0) manifest["remove"].push_back("shaderpacks/extracted");
  nlohmann::json catalog = {
      {"version", 1},
      {"servers",
       {{{"id", "bench"}, {"name", "Bench"}, {"description", "Bench"}, {"minecraftVersion", "1.20.1"},
         {"loader", {{"type", "vanilla"}}}, {"allowExtraMods", true},
         {"pack", {{"version", "1"}, {"manifest", "/manifest.json"}}}}}}};
  server.route("POST", "/api/catalog.php", [&counters, catalog](const LoggedRequest&) {
    ++counters.requests;
    return Reply::json(catalog);
  });
  server.route("GET", "/manifest.json", [&counters, manifest](const LoggedRequest&) {
    ++counters.requests;
    return Reply::json(manifest);
  });
  const auto delay = std::chrono::milliseconds(options.delay_ms);
  server.route("GET", "/files/*", [&counters, sizes, delay](const LoggedRequest& r) {
    const std::size_t index = std::stoul(r.path.substr(7));
    ++counters.requests;
    counters.bytes += sizes.at(index);
    return Reply::bytes(pack_bytes(sizes.at(index), index)).with_delay(delay);
  });
  server.route("GET", "/stats", [&counters](const LoggedRequest&) {
    return Reply::json({{"requests", counters.requests.exchange(0)}, {"bytes", counters.bytes.exchange(0)}});
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    if (flag == "--mount") {
      options.mount = argv[i + 1];
      if (options.mount != "parent" && options.mount != "self") argc = -1;
      continue;
    }
    unsigned long value = std::strtoul(argv[i + 1], nullptr, 10);
    if (flag == "--files") {
      options.files = value;
    } else if (flag == "--mib") {
      options.mib = value;
    } else if (flag == "--delay-ms") {
      options.delay_ms = static_cast<long>(value);
    } else if (flag == "--personal") {
      options.personal = value;
    } else if (flag == "--repeat-file") {
      options.repeat_file = value;
    } else if (flag == "--addresses") {
      options.addresses = value;
    } else if (flag == "--remove-repeats") {
      options.remove_repeats = value;
    } else if (flag == "--locked") {
      options.locked = value;
    } else if (flag == "--removed") {
      options.removed = value;
    } else {
      argc = -1;
    }
  }
  if (argc < 0 || argc % 2 == 0 || options.files == 0 || options.addresses == 0) {
    std::fprintf(stderr,
                 "usage: server_pack_sync [--files N] [--mib N] [--delay-ms N] [--personal N] [--removed N]\n"
                 "                        [--mount parent|self]\n"
                 "                        [--repeat-file N] [--addresses K] [--remove-repeats N] [--locked N]\n");
    return 2;
  }
  if (!options.mount.empty() &&
      (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
    std::fprintf(stderr, "no mount namespace of its own: %s\n", std::strerror(errno));
    return 1;
  }
  std::string home_template = (std::filesystem::temp_directory_path() / "pellux-bench-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(home_template.data());
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto child = pellux::bench::start_server([&options](FixtureServer& server) {
    static Counters counters;  // its routes use it until the child exits
    serve(server, options, counters);
  });
  if (child.port == 0) {
    std::fprintf(stderr, "the bench server did not start\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(child.port);
  ::setenv("PELLUX_SERVICES_URL", base.c_str(), 1);

  bool placed = false;
  std::filesystem::path locked_game;
  std::optional<SavingGame> saving;
  std::filesystem::path mounted;
  int status = pellux::bench::measure_runs(base, [&]() -> pellux::Result<std::uint64_t> {
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> file_steps{0};
    auto count = [&](std::string_view, std::string payload) {
      if (payload.find("Mise à jour") != std::string::npos) ++downloaded;
      const bool file_step = payload.find("Mise à jour") != std::string::npos ||
                             payload.find("Vérifié") != std::string::npos;
      if (file_step && ++file_steps == options.files && saving) saving->start();
    };
    const pellux::jobs::Job job(count, pellux::server_profiles::kProgressEvent);
    auto synced = pellux::server_profiles::run_server_profile_sync(job, "bench", false, {});
    if (saving) saving->stop();
    if (!synced) return synced.error_value();
    if (!placed && (options.personal > 0 || options.removed > 0)) {  // counted in the first run, not in the repeat
      placed = true;
      PELLUX_TRY(auto game, pellux::storage::instance_game_dir(synced->id));
      if (!options.mount.empty()) {
        mounted = game / "shaderpacks";
        if (options.mount == "self") mounted /= "extracted";
        PELLUX_CHECK(mount_for_removal(mounted));
      }
      PELLUX_CHECK(place_personal_files(game, options.personal + options.removed));
      if (options.removed > 0) saving.emplace(game / "shaderpacks" / "extracted");
    }
    if (locked_game.empty() && options.locked > 0) {
      PELLUX_TRY(locked_game, pellux::storage::instance_game_dir(synced->id));
      PELLUX_CHECK(place_locked_folder(locked_game, options.locked, true));
    }
    return downloaded.load();
  });
  if (status == 0 && saving) saving->report();
  pellux::bench::stop_server(child);
  if (!locked_game.empty()) static_cast<void>(place_locked_folder(locked_game, options.locked, false));
  if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
