// install_vanilla: times the vanilla install against a local server.
//
//   install_vanilla [--objects N] [--client-mib M] [--delay-ms D] [--sequential]
//
// A child process serves a synthetic game version (N asset objects, a client jar of M MiB, a few
// dozen libraries), each reply held back D ms. The install then runs twice on one fresh data folder
// (the second run finds every file in place) and prints, per run:
//
//   run=1 files=… bytes=… requests=… wall_ms=… peak_rss_kib=…
//
// files: entries handled (one "download" event each); bytes: body bytes the server sent;
// requests: requests the server answered; peak_rss_kib: the peak resident size of this process
// during the run (reset before it). --sequential runs one transfer at a time over a fresh
// connection per file (the server closes each connection after its reply).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_server.hpp"
#include "minecraft/vanilla_install.hpp"
#include "net/base_urls.hpp"
#include "support/fixture_server.hpp"
#include "util/hash.hpp"

namespace {

using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;
using pellux::bench::filler;

constexpr std::string_view kVersionId = "bench-1.0";
constexpr int kLibraries = 36;

struct Options {
  std::size_t objects = 4000;
  std::size_t client_mib = 16;
  int delay_ms = 0;
  bool sequential = false;
};

std::string sha1(std::string_view bytes) { return pellux::util::digest_hex(pellux::util::DigestKind::Sha1, bytes); }

// The server side: every document and body of the synthetic version, and the routes over them.
class BenchServer {
 public:
  explicit BenchServer(const Options& options) : options_(options) {
    for (std::size_t i = 0; i < options.objects; ++i) {
      std::string body = filler(1024 + (i * 7919) % 7168, i + 1);
      std::string hash = sha1(body);
      index_["objects"]["bench/object-" + std::to_string(i)] = {{"hash", hash}, {"size", body.size()}};
      objects_.emplace(std::move(hash), std::move(body));
    }
    client_ = filler(options.client_mib << 20, 7);
    for (int i = 0; i < kLibraries; ++i) libraries_.push_back(filler(64 * 1024 + i * 4096, 1000 + i));
  }

  void serve(FixtureServer& server) {
    const std::string base = server.base_url();
    nlohmann::json libraries = nlohmann::json::array();
    for (int i = 0; i < kLibraries; ++i) {
      std::string path = "org/bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
      libraries.push_back({{"name", "org.bench:lib" + std::to_string(i) + ":1.0"},
                           {"downloads",
                            {{"artifact",
                              {{"path", path}, {"sha1", sha1(libraries_[i])}, {"url", base + "/lib/" + std::to_string(i)}}}}}});
    }
    nlohmann::json version = {
        {"id", kVersionId},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"downloads", {{"client", {{"sha1", sha1(client_)}, {"url", base + "/client.jar"}}}}},
        {"assetIndex", {{"id", "bench"}, {"url", base + "/index.json"}}},
        {"libraries", libraries},
    };
    nlohmann::json manifest = {{"versions",
                                {{{"id", kVersionId},
                                  {"type", "release"},
                                  {"releaseTime", "2026-01-01T00:00:00+00:00"},
                                  {"url", base + "/version.json"}}}}};
    version_text_ = version.dump();
    manifest_text_ = manifest.dump();
    index_text_ = index_.dump();

    auto counted = [this](std::string_view body, std::string type) {
      ++requests_;
      bytes_ += body.size();
      Reply reply = Reply::bytes(std::string(body), std::move(type));
      reply.delay = std::chrono::milliseconds(options_.delay_ms);
      if (options_.sequential) reply.headers.emplace_back("Connection", "close");
      return reply;
    };
    server.route("GET", "/mc/game/version_manifest_v2.json",
                 [=, this](const LoggedRequest&) { return counted(manifest_text_, "application/json"); });
    server.route("GET", "/version.json",
                 [=, this](const LoggedRequest&) { return counted(version_text_, "application/json"); });
    server.route("GET", "/index.json",
                 [=, this](const LoggedRequest&) { return counted(index_text_, "application/json"); });
    server.route("GET", "/client.jar", [=, this](const LoggedRequest&) { return counted(client_, "application/java-archive"); });
    server.route("GET", "/lib/*", [=, this](const LoggedRequest& r) {
      std::size_t i = std::stoul(r.path.substr(5));
      return i < libraries_.size() ? counted(libraries_[i], "application/java-archive") : Reply::status_only(404);
    });
    server.route("GET", "/objects/*", [=, this](const LoggedRequest& r) {
      auto slash = r.path.rfind('/');
      auto it = objects_.find(r.path.substr(slash + 1));
      return it != objects_.end() ? counted(it->second, "application/octet-stream") : Reply::status_only(404);
    });
    // Counters since the last read, outside the counts themselves.
    server.route("GET", "/stats", [this](const LoggedRequest&) {
      nlohmann::json stats = {{"requests", requests_.exchange(0)}, {"bytes", bytes_.exchange(0)}};
      return Reply::json(stats);
    });
  }

 private:
  Options options_;
  nlohmann::json index_ = {{"objects", nlohmann::json::object()}};
  std::map<std::string, std::string> objects_;
  std::string client_;
  std::vector<std::string> libraries_;
  std::string version_text_, manifest_text_, index_text_;
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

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
    } else if (arg == "--client-mib" && value(v)) {
      options.client_mib = v;
    } else if (arg == "--delay-ms" && value(v)) {
      options.delay_ms = static_cast<int>(v);
    } else if (arg == "--sequential") {
      options.sequential = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: install_vanilla [--objects N] [--client-mib M] [--delay-ms D] [--sequential]\n");
    return 2;
  }
  auto server = pellux::bench::start_server([&options](FixtureServer& fixture) {
    static BenchServer data(options);  // its routes use it until the child exits
    data.serve(fixture);
  });
  if (server.port == 0) {
    std::fprintf(stderr, "the bench server did not start\n");
    pellux::bench::stop_server(server);
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  ::setenv("PELLUX_MOJANG_META_URL", base.c_str(), 1);
  ::setenv("PELLUX_MOJANG_ASSETS_URL", (base + "/objects").c_str(), 1);

  std::string home_template = (std::filesystem::temp_directory_path() / "pellux-bench-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(home_template.data());
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);

  pellux::minecraft::VanillaInstallOptions install;
  install.max_in_flight = options.sequential ? 1 : 32;
  int status = pellux::bench::measure_runs(base, [&install]() -> pellux::Result<std::uint64_t> {
    std::uint64_t files = 0;
    auto sink = [&files](std::string_view, std::string payload) {
      if (payload.find(R"("stage":"download")") != std::string::npos) ++files;
    };
    const pellux::jobs::Job job(sink, pellux::minecraft::kProgressEvent);
    auto result = pellux::minecraft::install_vanilla_files(job, kVersionId, install);
    if (!result) return result.error_value();
    return files;
  });

  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  pellux::bench::stop_server(server);
  return status;
}
