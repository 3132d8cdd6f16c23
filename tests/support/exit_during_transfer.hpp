#pragma once
// The launcher's exit while a long job is in the middle of a transfer (a route that sends its
// headers, then stalls). The runtime ends once per process, so this runs as a death test's child:
// `start` posts the job on the command pool; once a temporary download file shows under `root`,
// the exit runs as the launcher's does, with its grace. The child's status says what happened:
// 0 every thread ended within the grace and no temporary file is left, 3 no transfer started,
// 4 the job outlived the grace, 5 a temporary file stayed.
//   EXPECT_EXIT(exit_during_transfer(start, root), ::testing::ExitedWithCode(0), "");
// Suites that use it link pellux_app.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/task_pool.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {

// A route's answer that sends its headers (a one-byte body announced), then nothing: the job's
// download stays mid-transfer.
inline Reply mid_transfer() {
  Reply reply = Reply::bytes("");
  reply.fault = Fault::StallBody;
  return reply;
}

// A download's temporary file: the transfer engine's ".{name}.pellux-XXXXXX" or a
// "{name}.pellux-download".
inline bool holds_download_temporary(const std::filesystem::path& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().find(".pellux-") != std::string::npos) return true;
  }
  return false;
}

[[noreturn]] inline void exit_during_transfer(const std::function<void()>& start, const std::filesystem::path& root) {
  start();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holds_download_temporary(root)) {
    if (std::chrono::steady_clock::now() > give_up) std::_Exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!app::shutdown_runtime(app::kExitGrace)) std::_Exit(4);
  std::_Exit(holds_download_temporary(root) ? 5 : 0);
}

}  // namespace pellux::testing
