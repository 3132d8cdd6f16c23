// Window calls of the core modules: forwarded to the installed window system, refused without one.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.hpp"
#include "support/fake_windows.hpp"

namespace pellux::platform {
namespace {

TEST(AppUrl, PathsAndQueriesUnderTheApplicationOrigin) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"", "pellux://localhost/"},
      {"/", "pellux://localhost/"},
      {"/index.html?pelluxLogs=42&account=a%26b", "pellux://localhost/index.html?pelluxLogs=42&account=a%26b"},
      {"index.html", "pellux://localhost/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_url(c.path), c.url) << c.path;
}

TEST(Windows, WithoutAWindowSystemNothingOpensAndWorkRunsInPlace) {
  set_window_system(nullptr);
  WindowSpec spec;
  spec.label = "session-logs-7";
  Status opened = open_window(spec);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "fenêtre impossible: l'interface n'est pas initialisée");
  EXPECT_FALSE(has_window("session-logs-7"));
  EXPECT_FALSE(hide_window("main"));
  EXPECT_FALSE(show_and_focus_window("main"));
  EXPECT_FALSE(destroy_window("main"));
  // A caller waiting for its work is not left hanging.
  bool ran = false;
  run_on_main([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Windows, CallsReachTheInstalledSystem) {
  testing::FakeWindows::Installed fake;
  bool destroyed = false;
  WindowSpec logs;
  logs.label = "session-logs-7";
  logs.url = app_url("/index.html?pelluxLogs=7");
  logs.on_destroyed = [&] { destroyed = true; };
  ASSERT_TRUE(open_window(logs).ok());
  EXPECT_FALSE(open_window(logs).ok()) << "a label is taken once";
  WindowSpec main;
  main.label = "main";
  ASSERT_TRUE(open_window(main).ok());

  EXPECT_TRUE(hide_window("main"));
  EXPECT_FALSE(fake->is_visible("main"));
  EXPECT_TRUE(show_and_focus_window("main"));
  EXPECT_TRUE(fake->is_visible("main"));

  // Work from a worker waits for the main thread.
  std::vector<std::string> done;
  std::thread worker([&] {
    run_on_main([&] { done.push_back(destroy_window("session-logs-7") ? "destroyed" : "missing"); });
  });
  worker.join();
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(fake->run_pending(), 1);
  EXPECT_EQ(done, std::vector<std::string>{"destroyed"});
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(has_window("session-logs-7"));
  EXPECT_TRUE(has_window("main"));
  ASSERT_EQ(fake->opened().size(), 2u);
  EXPECT_EQ(fake->opened()[0].url, "pellux://localhost/index.html?pelluxLogs=7");
}

}  // namespace
}  // namespace pellux::platform
