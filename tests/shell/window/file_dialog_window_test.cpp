// GTK's native file chooser shown for real on the test display, answered from a timeout.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell/file_dialog.hpp"

namespace fs = std::filesystem;
using namespace pellux::shell;
using namespace pellux::platform;

namespace {

GtkWidget* find_chooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WIDGET(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Polls for the chooser: `setup` runs once when it shows, then `respond` on every tick until the
// dialog is gone (the chooser may refuse an answer while it still loads a folder). After 10 s
// whatever chooser is there is cancelled, so a test cannot hang.
struct Answerer {
  std::function<void(GtkWidget*)> setup;
  int respond_with;
  bool seen = false;
  int ticks = 0;
  guint source = 0;

  Answerer(std::function<void(GtkWidget*)> s, int response) : setup(std::move(s)), respond_with(response) {
    source = g_timeout_add(20, &Answerer::tick, this);
  }
  ~Answerer() {
    if (source != 0) g_source_remove(source);
  }
  static gboolean tick(gpointer self_ptr) {
    auto* self = static_cast<Answerer*>(self_ptr);
    GtkWidget* chooser = find_chooser();
    if (chooser == nullptr) return G_SOURCE_CONTINUE;
    if (!self->seen) {
      self->seen = true;
      self->setup(chooser);
    }
    int response = ++self->ticks > 500 ? GTK_RESPONSE_CANCEL : self->respond_with;
    gtk_dialog_response(GTK_DIALOG(chooser), response);
    return G_SOURCE_CONTINUE;
  }
};

class FileDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (scripts/ci-session)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    set_file_dialog_runner(nullptr);
    set_desktop_file_dialog(gtk_file_dialog);
    char templ[] = "/tmp/pellux-dialog-XXXXXX";
    dir = ::mkdtemp(templ);
  }
  void TearDown() override {
    set_desktop_file_dialog(nullptr);
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(FileDialogWindow, SaveChooserOpensWithTitleAndNameAndCanBeCancelled) {
  std::string title, name;
  Answerer answer([&](GtkWidget* chooser) {
    title = gtk_window_get_title(GTK_WINDOW(chooser));
    char* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    name = current ? current : "";
    g_free(current);
  }, GTK_RESPONSE_CANCEL);
  FileDialogAnswer r =
      run_file_dialog({FileDialogMode::Save, "Exporter le skin Minecraft", {{"Image PNG (*.png)", {"*.png"}}}, "Steve.png"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, std::nullopt);
  EXPECT_TRUE(answer.seen);
  EXPECT_EQ(title, "Exporter le skin Minecraft");
  EXPECT_EQ(name, "Steve.png");
}

TEST_F(FileDialogWindow, SaveChooserAnswersTheChosenPath) {
  Answerer answer([&](GtkWidget* chooser) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "options.txt");
  }, GTK_RESPONSE_ACCEPT);
  FileDialogAnswer r = gtk_file_dialog({FileDialogMode::Save, "Exporter les contrôles Minecraft", {}, "options.txt"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (dir / "options.txt").string());
}

TEST_F(FileDialogWindow, OpenChooserAnswersTheChosenFile) {
  const fs::path file = dir / "Options.TXT";  // the filter matches in any case
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::string filter;
  bool accepts_upper = false, accepts_other = true;
  Answerer answer([&](GtkWidget* chooser) {
    if (GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser))) {
      filter = gtk_file_filter_get_name(current);
      GtkFileFilterInfo info{};
      info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
      info.display_name = "OPTIONS.TXT";
      accepts_upper = gtk_file_filter_filter(current, &info);
      info.display_name = "notes.txt";
      accepts_other = gtk_file_filter_filter(current, &info);
    }
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  }, GTK_RESPONSE_ACCEPT);
  FileDialogAnswer r = gtk_file_dialog({FileDialogMode::Open,
                                        "Importer des contrôles Minecraft",
                                        {{"Options Minecraft (options.txt)", {"options.txt"}},
                                         {"Fichiers texte (*.txt)", {"*.txt"}}},
                                        ""});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, file.string());
  EXPECT_EQ(filter, "Options Minecraft (options.txt)");
  EXPECT_TRUE(accepts_upper);
  EXPECT_FALSE(accepts_other);
}

TEST_F(FileDialogWindow, ChosenPathKeepsBytesThatAreNotUtf8) {
  const fs::path folder = dir / "caf\xE9-\xFF";
  fs::create_directories(folder);
  const fs::path file = folder / "options.txt";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  Answerer answer([&](GtkWidget* chooser) {
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  }, GTK_RESPONSE_ACCEPT);
  FileDialogAnswer r = gtk_file_dialog({FileDialogMode::Open, "Importer des contrôles Minecraft", {}, ""});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(**r, file.native());
}

}  // namespace
