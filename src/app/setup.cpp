#include "app/setup.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

#include "app/task_pool.hpp"
#include "minecraft/launch.hpp"
#include "minecraft/session.hpp"
#include "platform/thread.hpp"
#include "platform/windows.hpp"
#include "storage/data_folder.hpp"
#include "updater/update_folder.hpp"

namespace pellux::app {

void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit: the webviews' processes and running workers must not run teardown code now.
  std::_Exit(101);
}

void install_runtime_seams() {
  // Waits for the main thread end at the exit: its loop may be gone.
  platform::set_main_wait_stop(stop_token());
  // A game outlives the launcher: its threads have no stop, and the exit waits for them only
  // until the grace ends, then leaves without static destructors.
  minecraft::set_session_thread_starter([](std::string name, std::function<void()> body) {
    own_thread(std::move(name), std::move(body), nullptr);
  });
  // Name lookups cannot be cut either: the exit waits for those still running until the grace ends.
  platform::set_thread_owner([](std::string name, std::function<void()> body) {
    own_thread(std::move(name), std::move(body), nullptr);
  });
}

Status app_setup(const PresenceWorker& worker) {
  install_runtime_seams();
  Status layout = storage::ensure_data_layout();
  if (!layout) return layout;
  // Off the path to the first paint (they read every instance folder and the temporary folder):
  // what killed store writes left, update folders an earlier run left behind (a hand-off's folder
  // stays until then), both only once stale so no write of this run is touched; and the natives
  // of games that ended.
  command_pool().post([started = std::filesystem::file_time_type::clock::now()] {
    storage::sweep_store_temporaries();
    updater::remove_stale_update_folders();
    minecraft::remove_leftover_natives_folders(started);
  });
  // Only the call that stores the channel starts its worker; the exit closes the channel and joins it.
  auto channel = std::make_shared<minecraft::PresenceChannel>();
  if (minecraft::set_presence_sender_once(channel) == channel) {
    try {
      own_thread("pellux-presence", [worker, channel] { worker(channel); }, [channel] { channel->close(); });
    } catch (const std::exception& e) {
      fatal_exit(std::string("Impossible de démarrer le fil de présence Discord: ") + e.what());
    }
  }
  minecraft::presence_post(std::nullopt);  // the idle presence
  return {};
}

bool channel_window_label(std::string_view label) {
  return label == "main" || label.starts_with("session-logs-");
}

}  // namespace pellux::app
