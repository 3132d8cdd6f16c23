// The shell's start of GTK under a display, first in its process: GDK's GL probe at display open
// loads the GLX driver (and LLVM) for windows the shell never makes, and the probe's off switch
// does not outlive the start, so no child process inherits it.
#include <glib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/window_shell.hpp"
#include "support/shell_driver.hpp"

namespace pellux::shell {
namespace {

std::optional<std::string> gl_setting() {
  const char* value = g_getenv("GDK_GL");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ShellStart, LoadsNoGlDriverAndPutsBackTheGlSetting) {
  // A setting of the player's own (GDK's GLES choice) is what children must see after the start.
  g_setenv("GDK_GL", "gles", TRUE);
  ASSERT_FALSE(shell_ready());
  Status init = ::pellux::testing::start_shell(ShellOptions{});
  if (!init) GTEST_SKIP() << "no display: " << init.error();

  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.find("libGLX_mesa"), std::string::npos);
  EXPECT_EQ(gl_setting(), std::optional<std::string>("gles"));
}

}  // namespace
}  // namespace pellux::shell
