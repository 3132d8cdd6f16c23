// install_vanilla: times the vanilla install against a local mirror, beside the floor of the
// same mirror fetched by curl.
//
//   install_vanilla [--objects N] [--total-mib T] [--delay-ms D] [--sequential] [--floor]
//   install_vanilla --goals
//
// A child process serves a synthetic 1.20.1: the real version file's jar and the libraries that
// apply here at their real sizes, and N asset objects sized like a real asset index, all scaled so
// that the whole comes to T MiB (by default 4,000 objects and 367 MiB: about 4,050 files, as the
// real 1.20.1), each reply held back D ms. The install runs twice on one fresh data folder, each in
// its own process (the second finds every file in place), and prints per run:
//
//   fresh ours wall_ms=… files=… requests=… bytes=… peak_rss_kib=… load=…
//   repeat ours wall_ms=… files=… requests=… bytes=… peak_rss_kib=… load=…
//
// peak_rss_kib is the installing process's own peak resident size; load is /proc/loadavg's three
// averages right after the figure. --sequential runs one transfer at a time over a fresh
// connection per file. --floor also measures, in the same run and timed the same way (whole
// processes, start to exit):
//
//   repeat sha1sum8 wall_ms=… load=…       eight `sha1sum -c` over the installed files at once
//   fresh floor wall_ms=… curl_ms=… sha1sum_ms=… load=…
//   ratio fresh=… repeat=… peak_mib=…
//
// The floor is one curl fetching the three metadata documents one after another, then
// `curl --parallel --parallel-max 32 --http1.1` over every other file from a -K list with
// --create-dirs, then `sha1sum -c` over every file. --goals runs the floor at 1,000, 4,000 and
// 8,000 objects, at 20 and 0 ms, and prints each ratio beside its goal.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_server.hpp"
#include "jobs/job.hpp"
#include "minecraft/events.hpp"
#include "minecraft/vanilla_install.hpp"
#include "minecraft/version_profile.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "support/fixture_server.hpp"
#include "support/peak_memory.hpp"
#include "util/hash.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using pellux::bench::filler;
using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;

constexpr std::string_view kVersionId = "1.20.1";
constexpr std::string_view kIndexId = "5";
// The real 1.20.1 with its asset objects, in bytes.
constexpr double kRealTotalMib = 367.0;

struct Options {
  std::size_t objects = 4000;
  std::size_t total_mib = 367;
  int delay_ms = 0;
  bool sequential = false;
  bool floor = false;
  bool goals = false;
  bool child = false;  // the install itself, in its own process
};

std::string sha1(std::string_view bytes) { return pellux::util::digest_hex(pellux::util::DigestKind::Sha1, bytes); }

nlohmann::json real_document(const std::string& name) {
  std::ifstream in(fs::path(PELLUX_REAL_FIXTURES) / name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return pellux::records::parse_tree(text).value();
}

// One file of the mirror: where the install puts it below the game folder, where it is served.
struct MirrorFile {
  std::string path;
  std::string url_path;
  std::string sha1;
};

// The server side: every document and body of the synthetic version, and the routes over them.
class BenchServer {
 public:
  explicit BenchServer(const Options& options) : options_(options) {}

  void serve(FixtureServer& server) {
    const std::string base = server.base_url();
    const double scale = static_cast<double>(options_.total_mib) / kRealTotalMib;
    auto scaled = [scale](std::uint64_t size) { return std::max<std::uint64_t>(1, std::llround(size * scale)); };
    std::uint64_t seed = 1;
    std::uint64_t used = 0;
    auto add = [&](std::string path, std::string url_path, std::uint64_t size) {
      std::string body = filler(size, seed++);
      used += size;
      std::string digest = sha1(body);
      mirror_.push_back({std::move(path), url_path, digest});
      bodies_.emplace(std::move(url_path), std::move(body));
      return nlohmann::json{{"sha1", digest}, {"size", size}, {"url", base + mirror_.back().url_path}};
    };

    nlohmann::json version = real_document("mojang-version-1.20.1.json");
    const std::string jar = "versions/1.20.1/1.20.1.jar";
    version["downloads"] = {{"client", add(jar, "/" + jar, scaled(version["downloads"]["client"]["size"]))}};
    nlohmann::json libraries = nlohmann::json::array();
    for (nlohmann::json library : version["libraries"]) {
      // Only what an install here fetches, so that the floor fetches the same files.
      if (library.contains("rules") && !pellux::minecraft::rules_allow(library["rules"])) continue;
      nlohmann::json& artifact = library["downloads"]["artifact"];
      const std::string path = artifact["path"];
      nlohmann::json served = add("libraries/" + path, "/libraries/" + path, scaled(artifact["size"]));
      served["path"] = path;
      artifact = served;
      libraries.push_back(std::move(library));
    }
    version["libraries"] = libraries;

    // Objects sized like a real asset index (its quantiles, spread over the names), scaled to what
    // the total leaves them.
    std::vector<std::uint64_t> real;
    const nlohmann::json real_index = real_document("mojang-assetindex-1.12.json");
    for (const auto& [name, object] : real_index["objects"].items()) {
      real.push_back(object["size"]);
    }
    std::sort(real.begin(), real.end());
    const std::size_t n = options_.objects;
    std::vector<std::uint64_t> raw(n);
    double raw_total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      raw[i] = real[((i * 7919) % n) * real.size() / n];
      raw_total += static_cast<double>(raw[i]);
    }
    const double total = static_cast<double>(options_.total_mib) * 1024 * 1024;
    const double left = std::max(total - static_cast<double>(used), static_cast<double>(n));
    nlohmann::json index = {{"objects", nlohmann::json::object()}};
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t size = std::max<std::uint64_t>(1, std::llround(raw[i] * left / raw_total));
      std::string body = filler(size, seed++);
      std::string hash = sha1(body);
      std::string path = "assets/objects/" + hash.substr(0, 2) + "/" + hash;
      mirror_.push_back({path, "/" + path.substr(7), hash});
      bodies_.emplace("/" + path.substr(7), std::move(body));
      index["objects"]["minecraft/bench/object-" + std::to_string(i)] = {{"hash", hash}, {"size", size}};
    }
    const std::string index_text = index.dump();
    version["assetIndex"] = {{"id", kIndexId},
                             {"sha1", sha1(index_text)},
                             {"size", index_text.size()},
                             {"url", base + "/indexes/5.json"}};
    nlohmann::json manifest = {{"versions",
                                {{{"id", kVersionId},
                                  {"type", "release"},
                                  {"releaseTime", "2023-06-12T13:25:51+00:00"},
                                  {"url", base + "/versions/1.20.1.json"}}}}};
    bodies_.emplace("/mc/game/version_manifest_v2.json", manifest.dump());
    bodies_.emplace("/versions/1.20.1.json", version.dump());
    bodies_.emplace("/indexes/5.json", index_text);

    server.route("GET", "/*", [this](const LoggedRequest& r) {
      auto it = bodies_.find(r.path);
      if (it == bodies_.end()) return Reply::status_only(404);
      ++requests_;
      bytes_ += it->second.size();
      Reply reply = Reply::bytes(it->second);
      reply.delay = std::chrono::milliseconds(options_.delay_ms);
      if (options_.sequential) reply.headers.emplace_back("Connection", "close");
      return reply;
    });
    // Outside the counts: the counters since the last read, and the files with their digests.
    server.route("GET", "/stats", [this](const LoggedRequest&) {
      nlohmann::json stats = {{"requests", requests_.exchange(0)}, {"bytes", bytes_.exchange(0)}};
      return Reply::json(stats);
    });
    server.route("GET", "/mirror", [this](const LoggedRequest&) {
      nlohmann::json files = nlohmann::json::array();
      for (const MirrorFile& f : mirror_) files.push_back({f.path, f.url_path, f.sha1});
      return Reply::json(files);
    });
  }

 private:
  Options options_;
  std::unordered_map<std::string, std::string> bodies_;
  std::vector<MirrorFile> mirror_;
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + "/" + five + "/" + fifteen;
}

struct Ran {
  bool ok = false;
  long long wall_ms = 0;
  std::string output;
};

using Clock = std::chrono::steady_clock;

long long since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Starts a program (its output kept when `capture`); the caller waits for it.
pid_t spawn(const std::vector<std::string>& args, int output_fd, const char* dir = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool exited_well(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Several programs at once, timed from the first start to the last exit.
Ran run_all(const std::vector<std::vector<std::string>>& programs, const char* dir = nullptr, bool capture = false) {
  Ran ran;
  int out[2] = {-1, -1};
  if (capture && ::pipe2(out, O_CLOEXEC) != 0) return ran;
  auto start = Clock::now();
  std::vector<pid_t> pids;
  for (const auto& args : programs) pids.push_back(spawn(args, out[1], dir));
  if (capture) {
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) ran.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
  }
  ran.ok = true;
  for (pid_t pid : pids) ran.ok = exited_well(pid) && ran.ok;
  ran.wall_ms = since(start);
  return ran;
}

std::string field(const std::string& line, const std::string& name) {
  std::size_t at = line.find(name + "=");
  if (at == std::string::npos) return "0";
  at += name.size() + 1;
  return line.substr(at, line.find_first_of(" \n", at) - at);
}

// The install in this process: prints the entries it handled and its own peak resident size.
int child_install(const Options& options) {
  pellux::minecraft::VanillaInstallOptions install;
  install.max_in_flight = options.sequential ? 1 : 32;
  std::uint64_t files = 0;
  auto sink = [&files](std::string_view, std::string payload) {
    if (payload.find(R"("stage":"download")") != std::string::npos) ++files;
  };
  const pellux::jobs::Job job(sink, pellux::minecraft::kProgressEvent);
  auto result = pellux::minecraft::install_vanilla_files(job, kVersionId, install);
  if (!result) {
    std::fprintf(stderr, "install failed: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("files=%llu peak_rss_kib=%ld\n", static_cast<unsigned long long>(files), pellux::testing::peak_rss_kib());
  return 0;
}

struct Figures {
  long long fresh_ms = 0, repeat_ms = 0, floor_ms = 0, sha1sum8_ms = 0;
  long peak_kib = 0;
  std::string fresh_load, floor_load, repeat_load, sha1sum8_load;
};

// One install process against the mirror, its line printed.
bool measure_install(const Options& options, const std::string& base, const char* run, long long& wall_ms,
                     long& peak_kib, std::string& load) {
  std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string(), "--child"};
  if (options.sequential) args.push_back("--sequential");
  Ran ran = run_all({args}, nullptr, true);
  load = load_average();
  auto stats = pellux::net::http_get_json(base + "/stats");
  if (!ran.ok || !stats) {
    std::fprintf(stderr, "%s run failed\n", run);
    return false;
  }
  wall_ms = ran.wall_ms;
  peak_kib = std::stol(field(ran.output, "peak_rss_kib"));
  std::printf("%s ours wall_ms=%lld files=%s requests=%llu bytes=%llu peak_rss_kib=%ld load=%s\n", run, ran.wall_ms,
              field(ran.output, "files").c_str(),
              static_cast<unsigned long long>((*stats)["requests"].get<std::uint64_t>()),
              static_cast<unsigned long long>((*stats)["bytes"].get<std::uint64_t>()), peak_kib, load.c_str());
  std::fflush(stdout);
  return true;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The floor over the same mirror, and eight sha1sum over the installed files.
bool measure_floor(const std::string& base, const fs::path& home, const fs::path& game, Figures& figures) {
  auto mirror = pellux::net::http_get_json(base + "/mirror");
  if (!mirror) return false;
  const fs::path floor = home / "floor";
  fs::create_directories(floor);
  std::string list;
  std::string sums;
  std::vector<std::pair<std::uint64_t, std::string>> by_size;
  for (const auto& f : *mirror) {
    const std::string path = f[0], url_path = f[1], digest = f[2];
    list += "url = \"" + base + url_path + "\"\noutput = \"" + path + "\"\n";
    std::string line = digest + "  " + path + "\n";
    sums += line;
    std::error_code ec;
    by_size.emplace_back(fs::file_size(game / path, ec), line);
  }
  write_text(floor / "files.curl", list);
  write_text(floor / "files.sha1", sums);
  // Eight lists of about the same bytes, the largest files first.
  std::sort(by_size.rbegin(), by_size.rend());
  std::vector<std::string> parts(8);
  std::vector<std::uint64_t> weight(8, 0);
  for (const auto& [size, line] : by_size) {
    std::size_t lightest = std::min_element(weight.begin(), weight.end()) - weight.begin();
    parts[lightest] += line;
    weight[lightest] += size;
  }
  std::vector<std::vector<std::string>> eight;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const fs::path part = home / ("part" + std::to_string(i) + ".sha1");
    write_text(part, parts[i]);
    eight.push_back({"sha1sum", "-c", "--quiet", part.string()});
  }
  Ran repeat = run_all(eight, game.c_str());
  figures.sha1sum8_load = load_average();
  if (!repeat.ok) return false;
  figures.sha1sum8_ms = repeat.wall_ms;
  std::printf("repeat sha1sum8 wall_ms=%lld load=%s\n", repeat.wall_ms, figures.sha1sum8_load.c_str());

  const std::vector<std::string> curl = {"curl", "--http1.1", "--silent", "--no-progress-meter", "--show-error", "--fail"};
  std::vector<std::string> metadata = curl;
  for (const char* doc : {"/mc/game/version_manifest_v2.json", "/versions/1.20.1.json", "/indexes/5.json"}) {
    metadata.insert(metadata.end(), {"--output", std::string("meta-") + (std::strrchr(doc, '/') + 1), base + doc});
  }
  std::vector<std::string> files = curl;
  files.insert(files.end(), {"--parallel", "--parallel-max", "32", "--create-dirs", "--config", "files.curl"});
  auto start = Clock::now();
  Ran fetched_metadata = run_all({metadata}, floor.c_str());
  Ran fetched = fetched_metadata.ok ? run_all({files}, floor.c_str()) : Ran{};
  long long curl_ms = since(start);
  Ran checked = run_all({{"sha1sum", "-c", "--quiet", "files.sha1"}}, floor.c_str());
  figures.floor_load = load_average();
  if (!fetched.ok || !checked.ok) {
    std::fprintf(stderr, "the floor failed\n");
    return false;
  }
  figures.floor_ms = curl_ms + checked.wall_ms;
  std::printf("fresh floor wall_ms=%lld curl_ms=%lld sha1sum_ms=%lld load=%s\n", figures.floor_ms, curl_ms,
              checked.wall_ms, figures.floor_load.c_str());
  std::error_code ec;
  fs::remove_all(floor, ec);
  return true;
}

// Serves one mirror and measures on it; false when a run failed.
bool measure(const Options& options, Figures& figures) {
  auto server = pellux::bench::start_server([&options](FixtureServer& fixture) {
    static BenchServer data(options);  // its routes use it until the child exits
    data.serve(fixture);
  });
  if (server.port == 0) {
    std::fprintf(stderr, "the bench server did not start\n");
    pellux::bench::stop_server(server);
    return false;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  ::setenv("PELLUX_MOJANG_META_URL", base.c_str(), 1);
  ::setenv("PELLUX_MOJANG_ASSETS_URL", (base + "/objects").c_str(), 1);
  std::string home_template = (fs::temp_directory_path() / "pellux-bench-XXXXXX").string();
  const fs::path home = ::mkdtemp(home_template.data());
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  const fs::path game = home / "data" / "PelluxLauncher" / "minecraft";

  std::printf("mirror objects=%zu total_mib=%zu delay_ms=%d\n", options.objects, options.total_mib, options.delay_ms);
  long repeat_peak = 0;
  bool ok = measure_install(options, base, "fresh", figures.fresh_ms, figures.peak_kib, figures.fresh_load) &&
            measure_install(options, base, "repeat", figures.repeat_ms, repeat_peak, figures.repeat_load);
  figures.peak_kib = std::max(figures.peak_kib, repeat_peak);
  if (ok && options.floor) {
    ok = measure_floor(base, home, game, figures);
    if (ok) {
      std::printf("ratio fresh=%.2f repeat=%.2f peak_mib=%.1f\n",
                  static_cast<double>(figures.fresh_ms) / static_cast<double>(figures.floor_ms),
                  static_cast<double>(figures.repeat_ms) / static_cast<double>(figures.sha1sum8_ms),
                  static_cast<double>(figures.peak_kib) / 1024);
    }
  }
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(home, ec);
  pellux::bench::stop_server(server);
  return ok;
}

int goals(Options options) {
  options.floor = true;
  std::vector<std::string> table;
  char line[256];
  for (std::size_t objects : {1000u, 4000u, 8000u}) {
    for (int delay : {20, 0}) {
      options.objects = objects;
      options.delay_ms = delay;
      Figures f;
      if (!measure(options, f)) return 1;
      std::snprintf(line, sizeof line, "goal fresh objects=%zu delay_ms=%d ratio=%.2f (<= 1.0) ours_ms=%lld load=%s floor_ms=%lld load=%s",
                    objects, delay, static_cast<double>(f.fresh_ms) / static_cast<double>(f.floor_ms), f.fresh_ms,
                    f.fresh_load.c_str(), f.floor_ms, f.floor_load.c_str());
      table.push_back(line);
      if (delay == 0) {
        std::snprintf(line, sizeof line, "goal repeat objects=%zu ratio=%.2f (<= 1.2) ours_ms=%lld load=%s sha1sum8_ms=%lld load=%s",
                      objects, static_cast<double>(f.repeat_ms) / static_cast<double>(f.sha1sum8_ms), f.repeat_ms,
                      f.repeat_load.c_str(), f.sha1sum8_ms, f.sha1sum8_load.c_str());
        table.push_back(line);
      }
      std::snprintf(line, sizeof line, "goal peak objects=%zu delay_ms=%d peak_mib=%.1f (< 96)", objects, delay,
                    static_cast<double>(f.peak_kib) / 1024);
      table.push_back(line);
    }
  }
  for (const std::string& row : table) std::printf("%s\n", row.c_str());
  return 0;
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::size_t& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0') return false;
      out = v;
      return true;
    };
    std::size_t v = 0;
    if (arg == "--objects" && value(v)) {
      options.objects = v;
    } else if (arg == "--total-mib" && value(v) && v > 0) {
      options.total_mib = v;
    } else if (arg == "--delay-ms" && value(v)) {
      options.delay_ms = static_cast<int>(v);
    } else if (arg == "--sequential") {
      options.sequential = true;
    } else if (arg == "--floor") {
      options.floor = true;
    } else if (arg == "--goals") {
      options.goals = true;
    } else if (arg == "--child") {
      options.child = true;
    } else {
      return false;
    }
  }
  return options.objects > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: install_vanilla [--objects N] [--total-mib T] [--delay-ms D] [--sequential] [--floor]\n"
                 "       install_vanilla --goals\n");
    return 2;
  }
  if (options.child) return child_install(options);
  if (options.goals) return goals(options);
  Figures figures;
  return measure(options, figures) ? 0 : 1;
}
