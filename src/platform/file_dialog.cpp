#include "platform/file_dialog.hpp"

#include <mutex>
#include <utility>

#include "platform/windows.hpp"

namespace pellux::platform {

namespace {

std::mutex g_runner_mutex;
FileDialogRunner g_chooser;
FileDialogRunner g_runner;

}  // namespace

FileDialogAnswer run_file_dialog(const FileDialogRequest& request) {
  FileDialogRunner runner;
  {
    std::lock_guard lock(g_runner_mutex);
    runner = g_runner ? g_runner : g_chooser;
  }
  if (!runner) return fail(std::string(kNoFileDialogText));
  // Only the question runs on the main thread; the caller does the file work on its own.
  auto answer = call_on_main([&] { return runner(request); });
  if (!answer) return fail(std::string(kClosingText));
  return std::move(*answer);
}

void set_desktop_file_dialog(FileDialogRunner chooser) {
  std::lock_guard lock(g_runner_mutex);
  g_chooser = std::move(chooser);
}

void set_file_dialog_runner(FileDialogRunner runner) {
  std::lock_guard lock(g_runner_mutex);
  g_runner = std::move(runner);
}

}  // namespace pellux::platform
