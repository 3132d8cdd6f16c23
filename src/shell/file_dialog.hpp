#pragma once
// Native open and save dialogs. A dialog runs modally on the main thread while its caller, a
// worker, waits for the answer: the command does not answer before the player closes it. Tests
// replace the runner to answer dialogs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace pellux::shell {

enum class FileDialogMode { Open, Save };

struct FileDialogFilter {
  std::string label;                  // e.g. "Image PNG (*.png)"
  std::vector<std::string> patterns;  // shell globs without brackets, any case: "*.png"
};

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;
  std::vector<FileDialogFilter> filters;
  std::string proposed_name;  // save mode only; empty proposes nothing
};

// The chosen path as the file system's bytes (not always UTF-8: convert it only to show it),
// nothing when the player cancelled, or an error text.
using FileDialogAnswer = Result<std::optional<std::string>>;
using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Runs the dialog through the installed runner (GTK's native chooser unless a test replaced it)
// on the main thread, and waits for it. Never call it from the main thread.
FileDialogAnswer run_file_dialog(const FileDialogRequest& request);

// An empty runner restores the GTK chooser.
void set_file_dialog_runner(FileDialogRunner runner);

// GTK's native file chooser, modal over the application's active window. Main thread only.
FileDialogAnswer gtk_file_dialog(const FileDialogRequest& request);

}  // namespace pellux::shell
