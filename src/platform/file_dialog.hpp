#pragma once
// Open and save dialogs as the core sees them. A dialog runs modally on the main thread while its
// caller, a worker, waits for the answer: the command does not answer before the player closes
// it. The launcher installs the desktop's chooser at start; a headless tool installs none, and
// its dialogs fail. Tests replace the runner to answer dialogs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace pellux::platform {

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

inline constexpr std::string_view kNoFileDialogText = "Aucune fenêtre pour choisir un fichier dans cet outil.";

// Runs the dialog through the test runner if one is set, else the installed chooser, on the main
// thread, and waits for it. Never call it from the main thread.
FileDialogAnswer run_file_dialog(const FileDialogRequest& request);

// The desktop's chooser, installed by the launcher at start.
void set_desktop_file_dialog(FileDialogRunner chooser);
// Test seam: answers dialogs instead of the chooser; an empty runner restores the chooser.
void set_file_dialog_runner(FileDialogRunner runner);

}  // namespace pellux::platform
