/*
 * Keeps the process-wide exit handler and the first requested exit status under one mutex.
 */
#include "app/exit_request.hpp"

#include <mutex>

namespace pellux::app {
namespace {

std::mutex g_mutex;
ExitHandler g_handler;
std::optional<int> g_status;

}  // namespace

void set_exit_handler(ExitHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

void request_exit(int status) {
  ExitHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Later requests keep the first status, so 3 then 0 leaves 3, yet each request still calls the
    // handler, outside the lock.
    if (!g_status) g_status = status;
    handler = g_handler;
  }
  if (handler) handler(status);
}

std::optional<int> requested_exit_status() {
  std::lock_guard lock(g_mutex);
  return g_status;
}

}  // namespace pellux::app
