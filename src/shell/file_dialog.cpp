#include "shell/file_dialog.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <utility>

#include "platform/windows.hpp"
#include "shell/glib_handles.hpp"

namespace pellux::shell {
namespace {

std::mutex g_runner_mutex;
FileDialogRunner g_runner;

// The dialog stays above the window the player is using; without one it stands alone.
GtkWindow* active_parent() {
  std::unique_ptr<GList, GReleaser<g_list_free>> windows(gtk_window_list_toplevels());
  GtkWindow* chosen = nullptr;
  for (GList* it = windows.get(); it != nullptr; it = it->next) {
    GtkWindow* w = GTK_WINDOW(it->data);
    if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL || !gtk_widget_get_visible(GTK_WIDGET(w))) {
      continue;
    }
    if (gtk_window_is_active(w)) {
      chosen = w;
      break;
    }
    if (chosen == nullptr) chosen = w;
  }
  return chosen;
}

// File names match their filter in any case, as on the desktops the filters were written for:
// "*.png" becomes "*.[pP][nN][gG]".
std::string any_case_glob(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) {
      out += c;
      continue;
    }
    out += '[';
    out += static_cast<char>(lower ? c : c - 'A' + 'a');
    out += static_cast<char>(lower ? c - 'a' + 'A' : c);
    out += ']';
  }
  return out;
}

}  // namespace

FileDialogAnswer run_file_dialog(const FileDialogRequest& request) {
  FileDialogRunner runner;
  {
    std::lock_guard lock(g_runner_mutex);
    runner = g_runner;
  }
  // Only the question runs on the main thread; the caller does the file work on its own.
  auto answer = platform::call_on_main([&] { return runner ? runner(request) : gtk_file_dialog(request); });
  if (!answer) return fail(std::string(platform::kClosingText));
  return std::move(*answer);
}

void set_file_dialog_runner(FileDialogRunner runner) {
  std::lock_guard lock(g_runner_mutex);
  g_runner = std::move(runner);
}

FileDialogAnswer gtk_file_dialog(const FileDialogRequest& request) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("Impossible d'ouvrir la fenêtre de choix de fichier : aucun affichage disponible.");
  }
  const bool save = request.mode == FileDialogMode::Save;
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      request.title.c_str(), active_parent(),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const FileDialogFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.label.c_str());
    for (const std::string& pattern : f.patterns) {
      gtk_file_filter_add_pattern(filter, any_case_glob(pattern).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  }

  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    // the file system's bytes: a name need not be UTF-8
    if (GCharPtr name{gtk_file_chooser_get_filename(chooser)}) chosen = std::string(name.get());
  }
  return chosen;
}

}  // namespace pellux::shell
