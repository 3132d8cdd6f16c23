// instances_scale: times the instance store on a data folder holding many instances.
//
//   instances_scale [--instances N] [--runs R]
//
// Makes a scratch data folder with N instances (10,000 by default; each `instance.json` written as
// the launcher writes it, with the fields a played instance has), then times R runs (3 by default)
// of the list, of one lookup and of one single-instance command (a preference update, which reads,
// changes and writes one instance under its lock), printing per run:
//
//   run=1 instances=… list_ms=… get_ms=… update_ms=… load=…
//
// load is the one-minute load average when the run ended, so a busy machine shows beside its figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "records/instance.hpp"
#include "storage/instance_store.hpp"
#include "support/temp_data_home.hpp"
#include "util/random.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

// Writes `count` instances straight into the store's folder; returns the id of one in the middle.
std::string make_instances(const fs::path& launcher_dir, std::size_t count) {
  std::string middle;
  for (std::size_t i = 0; i < count; ++i) {
    pellux::records::MinecraftInstance instance{};
    instance.id = pellux::util::random_uuid_v4();
    instance.name = "Instance " + std::to_string(i);
    instance.minecraftVersion = "1.20.1";
    instance.loader = pellux::records::LoaderType::Fabric;
    instance.loaderVersion = "0.15.11";
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02zu:%02zu.%06zu+00:00", (i / 60) % 60, i % 60, i);
    instance.createdAt = stamp;
    instance.updatedAt = stamp;
    instance.memoryMinMb = 1024;
    instance.memoryMaxMb = 4096;
    instance.playTimeSeconds = i * 37;
    instance.customDescription = "Une instance de test pour mesurer la liste.";
    instance.customAccent = "#3fa9f5";
    const fs::path folder = launcher_dir / "instances" / instance.id;
    fs::create_directories(folder / "minecraft");
    std::ofstream(folder / "instance.json") << pellux::records::to_pretty(instance);
    if (i == count / 2) middle = instance.id;
  }
  return middle;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 10000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--instances") count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--runs") runs = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: instances_scale [--instances N] [--runs R]\n");
      return 2;
    }
  }
  pellux::testing::TempDataHome home;
  const std::string id = make_instances(home.launcher_dir(), count);

  for (int run = 1; run <= runs; ++run) {
    auto start = Clock::now();
    auto list = pellux::storage::list_instances_body();
    const double list_ms = ms_since(start);
    if (!list || list->size() != count) {
      std::fprintf(stderr, "list failed: %s\n", list ? "wrong count" : list.error().c_str());
      return 1;
    }
    start = Clock::now();
    auto one = pellux::storage::get_instance(id);
    const double get_ms = ms_since(start);
    if (!one) {
      std::fprintf(stderr, "lookup failed: %s\n", one.error().c_str());
      return 1;
    }
    pellux::records::InstancePreferencesInput input{};
    input.id = id;
    input.memoryMinMb = 1024 + run;
    input.memoryMaxMb = 4096;
    input.autoConnect = false;
    input.preservePersonalFiles = true;
    start = Clock::now();
    auto updated = pellux::storage::update_instance_preferences_store(input);
    const double update_ms = ms_since(start);
    if (!updated) {
      std::fprintf(stderr, "update failed: %s\n", updated.error().c_str());
      return 1;
    }
    std::printf("run=%d instances=%zu list_ms=%.1f get_ms=%.1f update_ms=%.1f load=%s\n", run, count, list_ms,
                get_ms, update_ms, load_average().c_str());
  }
  return 0;
}
