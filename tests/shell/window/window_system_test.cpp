// The shell on its own under a display: it gives the command channel only where the application's
// rule allows, and the core modules' window calls (platform/windows.hpp) drive its real windows.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.hpp"
#include "shell/window_shell.hpp"
#include "support/shell_driver.hpp"

namespace pellux::shell {
namespace {

using ::pellux::testing::js;
using ::pellux::testing::pump_until;
using ::pellux::testing::wait_loaded;

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>window.post = (body) => window.webkit.messageHandlers.pellux.postMessage(body);</script>
</body></html>)HTML";

std::vector<std::string> g_messages;

ShellOptions options() {
  ShellOptions o;
  o.assets = [](std::string_view) { return std::optional<SchemeResponse>(SchemeResponse{kPage, "text/html"}); };
  o.channel_label = [](std::string_view label) { return label.starts_with("app-"); };
  o.on_message = [](PageMessage message, PageReply reply) {
    g_messages.push_back(message.window_label + " " + message.body);
    reply.send("{\"ok\":\"" + message.window_label + "\"}");
  };
  return o;
}

class ShellWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    Status init = ::pellux::testing::start_shell(options());
    if (!init) GTEST_SKIP() << "no display: " << init.error();
    g_messages.clear();
  }
  void TearDown() override {
    platform::set_window_system(nullptr);
    for (const char* label : {"app-1", "app-2", "other", "session-logs-3"}) destroy_window(label);
    pump_until([] { return false; }, 20);
  }
  static Status open(const std::string& label, bool channel) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.url = platform::app_url("/");
    spec.channel = channel;
    return shell::open_window(spec);
  }
};

TEST_F(ShellWindows, ChannelGoesOnlyWhereTheApplicationsRuleAllows) {
  // One page loads at a time: a loaded machine is slow to start several web processes at once.
  for (const auto& [label, channel] : {std::pair{"app-1", true}, {"other", true}, {"app-2", false}}) {
    ASSERT_TRUE(open(label, channel).ok()) << label;
    ASSERT_TRUE(wait_loaded(label)) << label;
  }
  const std::string probe = "return typeof (window.webkit && window.webkit.messageHandlers && "
                            "window.webkit.messageHandlers.pellux)";
  EXPECT_EQ(js("app-1", probe), "object");
  EXPECT_EQ(js("other", probe), "undefined");
  EXPECT_EQ(js("app-2", probe), "undefined");
  EXPECT_EQ(js("app-1", "return await post('ping')"), R"({"ok":"app-1"})");
  EXPECT_EQ(g_messages, std::vector<std::string>{"app-1 ping"});
}

TEST_F(ShellWindows, CoreWindowCallsDriveTheShellsWindows) {
  platform::set_window_system(window_system());
  bool destroyed = false;
  platform::WindowSpec logs;
  logs.label = "session-logs-3";
  logs.title = "Pellux Logs";
  logs.url = platform::app_url("/index.html?pelluxLogs=3");
  logs.on_destroyed = [&] { destroyed = true; };
  ASSERT_TRUE(platform::open_window(logs).ok());
  EXPECT_FALSE(platform::open_window(logs).ok()) << "a label is taken once";
  ASSERT_TRUE(platform::has_window("session-logs-3"));
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(window_webview("session-logs-3"))));
  EXPECT_STREQ(gtk_window_get_title(window), "Pellux Logs");

  EXPECT_TRUE(platform::hide_window("session-logs-3"));
  EXPECT_FALSE(is_window_visible("session-logs-3"));
  EXPECT_TRUE(platform::show_and_focus_window("session-logs-3"));
  EXPECT_TRUE(is_window_visible("session-logs-3"));

  // A worker's window work runs on the loop thread.
  std::thread::id ran_on;
  bool closed = false;
  std::thread worker([&] {
    platform::run_on_main([&] {
      ran_on = std::this_thread::get_id();
      closed = platform::destroy_window("session-logs-3");
    });
  });
  worker.join();
  ASSERT_TRUE(pump_until([&] { return closed; }, 5000));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(platform::has_window("session-logs-3"));
  EXPECT_FALSE(platform::hide_window("session-logs-3"));
}

}  // namespace
}  // namespace pellux::shell
