// screenshot_list: what the screenshot list costs, called as the window's channel calls it.
//
//   screenshot_list [--files N] [--mib M] [--runs R]
//
// Makes a scratch data folder with one instance whose `screenshots` holds N files of M MiB each
// (30 of 6 MiB by default: 240 MiB of data URLs), then runs the command R times (3 by default)
// through the dispatcher, turning each answer into the channel's reply text, and prints per run:
//
//   run=1 answer_mib=… peak_growth_mib=… ms=… load=…
//
// peak_growth_mib is the resident peak (VmHWM) above the resident size before the call.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "storage/instance_store.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_data_home.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 30, mib = 6, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (flag == "--files") files = value;
    else if (flag == "--mib") mib = value;
    else if (flag == "--runs") runs = value;
  }
  pellux::testing::TempDataHome home;
  pellux::records::CreateInstanceInput input;
  input.name = "Bench";
  input.minecraftVersion = "1.20.1";
  auto made = pellux::storage::create_instance_body(input);
  if (!made) {
    std::fprintf(stderr, "instance: %s\n", made.error().c_str());
    return 1;
  }
  const fs::path shots = *pellux::storage::instance_game_dir(made->id) / "screenshots";
  fs::create_directories(shots);
  // Bytes that are not all zero, written once per file: the page cache serves the reads.
  std::string bytes(static_cast<std::size_t>(mib) << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (int i = 0; i < files; ++i) {
    std::ofstream(shots / ("shot" + std::to_string(i) + ".png"), std::ios::binary) << bytes;
  }
  std::string().swap(bytes);

  for (int run = 1; run <= runs; ++run) {
    pellux::app::CommandCall call;
    call.name = "list_instance_screenshots";
    call.args = {{"id", made->id}};
    auto sent = std::make_shared<std::promise<std::string>>();
    auto reply = sent->get_future();
    pellux::testing::reset_peak_rss();
    const long before = pellux::testing::rss_kib();
    const auto start = Clock::now();
    pellux::app::dispatch(std::move(call), [sent](pellux::app::Answer answer) {
      sent->set_value(pellux::app::answer_json(std::move(answer)));
    });
    const std::string text = reply.get();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long grown = pellux::testing::peak_rss_kib() - before;
    std::printf("run=%d answer_mib=%.1f peak_growth_mib=%.1f ms=%.0f load=%s\n", run,
                static_cast<double>(text.size()) / (1 << 20), static_cast<double>(grown) / 1024, ms,
                load_average().c_str());
  }
  return 0;
}
