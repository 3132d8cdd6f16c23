// Only the shell and the application link the GUI toolkit: the test binaries of util, records,
// storage and platform load no GTK or WebKit library and start without a display.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_command.hpp"

namespace {

std::vector<std::string> gui_free_binaries() {
  std::vector<std::string> paths;
  std::stringstream list(PELLUX_GUI_FREE_BINARIES);
  for (std::string path; std::getline(list, path, ':');) paths.push_back(path);
  return paths;
}

TEST(GuiFree, CoreBinariesLinkNoGtkOrWebKit) {
  const std::vector<std::string> binaries = gui_free_binaries();
  ASSERT_EQ(binaries.size(), 4u);
  for (const std::string& binary : binaries) {
    auto ldd = pellux::testing::run_command("ldd '" + binary + "' 2>&1");
    ASSERT_EQ(ldd.status, 0) << binary << ": " << ldd.output;
    ASSERT_NE(ldd.output.find("libc.so"), std::string::npos) << binary << ": " << ldd.output;
    for (const char* gui : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"}) {
      EXPECT_EQ(ldd.output.find(gui), std::string::npos) << binary << " loads " << gui;
    }
  }
}

TEST(GuiFree, CoreBinariesStartWithoutADisplay) {
  for (const std::string& binary : gui_free_binaries()) {
    auto listed = pellux::testing::run_command("env -u DISPLAY -u WAYLAND_DISPLAY '" + binary + "' --gtest_list_tests 2>&1");
    EXPECT_EQ(listed.status, 0) << binary << ": " << listed.output;
    // "Suite.\n  Case\n...": at least one case listed.
    EXPECT_NE(listed.output.find(".\n  "), std::string::npos) << binary << ": " << listed.output;
  }
}

}  // namespace
