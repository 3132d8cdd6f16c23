/*
 * Holds the one current download control behind a mutex: each new control replaces the slot, and a
 * reader keeps its shared pointer valid after a replacement.
 */
#include "app/global_state.hpp"

#include <mutex>

namespace pellux::app {

namespace {

std::mutex g_download_mutex;
std::shared_ptr<DownloadControl> g_download;

}  // namespace

std::shared_ptr<DownloadControl> new_download_control() {
  auto control = std::make_shared<DownloadControl>();
  std::lock_guard lock(g_download_mutex);
  g_download = control;
  return control;
}

std::shared_ptr<DownloadControl> current_download_control() {
  std::lock_guard lock(g_download_mutex);
  return g_download;
}

}  // namespace pellux::app
