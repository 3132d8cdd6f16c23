// The opener hands only outside addresses of the allowed schemes (http, https, mailto, tel), and
// local folders as file URIs, to the desktop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/opener.hpp"

namespace pellux::platform {
namespace {

// The desktop launcher is replaced by a recorder, so a test sees every URI that would have left
// the launcher.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    set_uri_launcher([this](const std::string& uri) {
      launched.push_back(uri);
      // The recorder reports success, so open_url's result depends only on the URL check.
      return Status{};
    });
  }
  // A null launcher removes the recorder after each test.
  void TearDown() override { set_uri_launcher(nullptr); }
  std::vector<std::string> launched;
};

// Schemes match without regard to case. telnet is refused despite starting with "tel". A space, a
// newline or an empty string make a URL refused.
TEST_F(Opener, OnlyHttpHttpsMailtoAndTelLeaveTheLauncher) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://modrinth.com/mod/sodium", true},
      {"http://example.invalid/", true},
      {"HTTPS://EXAMPLE.INVALID/", true},
      {"mailto:support@example.invalid", true},
      {"tel:+33123456789", true},
      {"TEL:0123", true},
      {"telnet://example.invalid", false},
      {"data:text/html,x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"pellux://localhost/", false},
      {"https://example.invalid/a b", false},
      {"https://example.invalid/\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The recorder is cleared per case, so each case sees only its own launch.
    launched.clear();
    EXPECT_EQ(is_external_url(c.url), c.allowed) << c.url;
    Status opened = open_url(c.url);
    EXPECT_EQ(opened.ok(), c.allowed) << c.url;
    // An allowed URL reaches the launcher unchanged; a refused one reaches it not at all.
    EXPECT_EQ(launched, c.allowed ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
}

TEST_F(Opener, FoldersOpenAsEscapedFileUris) {
  ASSERT_TRUE(open_path("/tmp/Pellux Launcher/instances/é").ok());
  ASSERT_TRUE(reveal_item_in_dir("/tmp/Pellux Launcher/instances/a.png").ok());
  // Spaces and the UTF-8 bytes of é are percent-encoded. reveal_item_in_dir opens the item's
  // parent folder.
  EXPECT_EQ(launched, (std::vector<std::string>{"file:///tmp/Pellux%20Launcher/instances/%C3%A9",
                                                "file:///tmp/Pellux%20Launcher/instances"}));
  // A relative path is refused and launches nothing, which leaves the count at 2.
  EXPECT_FALSE(open_path("relative/folder").ok());
  EXPECT_EQ(launched.size(), 2u);
}

}  // namespace
}  // namespace pellux::platform
