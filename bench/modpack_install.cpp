// modpack_install: times the Modrinth modpack install against a local HTTPS server.
//
//   modpack_install [--mib N]
//
// A child process serves a project whose .mrpack holds an index of 8 pack files (three quarters of
// N MiB, their bytes made on the fly at each request) and one large override (the last quarter).
// The install runs twice on one data folder (each run makes a new instance) and prints, per run:
//
//   run=1 files=… bytes=… requests=… wall_ms=… peak_rss_kib=…
//
// files: pack files written; bytes and requests: what the server sent; peak_rss_kib: the peak
// resident size of this process during the run (reset before it). Files stream to disk, so the
// peak should not grow with N.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_server.hpp"
#include "modrinth/modpack_install.hpp"
#include "support/fixture_server.hpp"
#include "util/hash.hpp"

namespace {

using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;
using pellux::bench::filler;

constexpr int kPackFiles = 8;

std::string digest(pellux::util::DigestKind kind, std::string_view bytes) { return pellux::util::digest_hex(kind, bytes); }

struct Served {
  std::atomic<std::uint64_t> requests{0};
  std::atomic<std::uint64_t> bytes{0};
};

// The child's routes: the project, its version, the archive and the pack files.
void serve_pack(FixtureServer& server, std::size_t mib, const std::filesystem::path& scratch, Served& served) {
  const std::size_t file_size = (mib << 20) * 3 / 4 / kPackFiles;
  nlohmann::json files = nlohmann::json::array();
  for (int i = 0; i < kPackFiles; ++i) {
    std::string bytes = filler(file_size, static_cast<std::uint64_t>(i) + 1);
    files.push_back({{"path", "mods/bench-" + std::to_string(i) + ".jar"},
                     {"hashes", {{"sha1", digest(pellux::util::DigestKind::Sha1, bytes)},
                                 {"sha512", digest(pellux::util::DigestKind::Sha512, bytes)}}},
                     {"env", {{"client", "required"}, {"server", "required"}}},
                     {"downloads", {server.url("/cdn/" + std::to_string(i))}},
                     {"fileSize", bytes.size()}});
  }
  nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1.0"}, {"name", "Bench"},
                          {"files", files}, {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.16.9"}}}};
  const std::string index_text = index.dump();
  const std::string override_bytes = filler((mib << 20) / 4, 99);
  int err = 0;
  zip_t* za = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_file_add(za, "modrinth.index.json", zip_source_buffer(za, index_text.data(), index_text.size(), 0), 0);
  zip_int64_t big = zip_file_add(za, "overrides/resourcepacks/big.zip",
                                 zip_source_buffer(za, override_bytes.data(), override_bytes.size(), 0), 0);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(big), ZIP_CM_STORE, 0);
  zip_close(za);

  auto counted = [&served](Reply reply) {
    ++served.requests;
    served.bytes += reply.body.size();
    return reply;
  };
  nlohmann::json versions = nlohmann::json::array(
      {{{"id", "v1"}, {"name", "Bench 1.0"}, {"game_versions", {"1.20.1"}}, {"loaders", {"fabric"}},
        {"files", {{{"url", server.url("/bench.mrpack")}, {"filename", "bench.mrpack"}, {"primary", true}, {"size", 0}}}}}});
  server.route("GET", "/v2/project/bench", [=](const LoggedRequest&) { return counted(Reply::json({{"title", "Bench"}})); });
  server.route("GET", "/v2/project/bench/version", [=](const LoggedRequest&) { return counted(Reply::json(versions)); });
  server.route("GET", "/bench.mrpack", [=](const LoggedRequest&) { return counted(Reply::file(scratch)); });
  server.route("GET", "/cdn/*", [=](const LoggedRequest& r) {
    return counted(Reply::bytes(filler(file_size, std::stoull(r.path.substr(5)) + 1)));
  });
  server.route("GET", "/stats", [&served](const LoggedRequest&) {
    return Reply::json({{"requests", served.requests.exchange(0)}, {"bytes", served.bytes.exchange(0)}});
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 200;
  if (argc == 3 && std::string_view(argv[1]) == "--mib") {
    mib = std::strtoul(argv[2], nullptr, 10);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: modpack_install [--mib N]\n");
    return 2;
  }
  std::string home_template = (std::filesystem::temp_directory_path() / "pellux-bench-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(home_template.data());
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  // The child inherits the test CA made here, so this process trusts its certificate.
  pellux::testing::trust_test_ca();
  const std::filesystem::path scratch = home / "bench.mrpack";
  auto server = pellux::bench::start_server(
      [&](FixtureServer& fixture) {
        static Served served;  // its routes use it until the child exits
        serve_pack(fixture, mib, scratch, served);
      },
      FixtureServer::Scheme::Https);
  if (server.port == 0) {
    std::fprintf(stderr, "the bench server did not start\n");
    return 1;
  }
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port);
  ::setenv("PELLUX_MODRINTH_URL", base.c_str(), 1);

  pellux::modrinth::InstallEnv env;
  env.schedule = [](std::chrono::milliseconds, std::function<void()> task) { task(); };
  env.install_job = [](const pellux::records::MinecraftInstance&, const pellux::jobs::Job&) {
    return pellux::Status{};
  };
  int status = pellux::bench::measure_runs(base, [&env]() -> pellux::Result<std::uint64_t> {
    std::promise<pellux::Result<pellux::records::ModpackInstallResult>> done;
    auto answer = done.get_future();
    pellux::modrinth::run_modpack_install(env, "bench", std::nullopt, std::nullopt,
                                          [&done](auto result) { done.set_value(std::move(result)); });
    auto result = answer.get();
    if (!result) return result.error_value();
    return result->filesInstalled;
  });
  pellux::bench::stop_server(server);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
