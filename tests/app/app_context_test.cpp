// The application context: the launcher's identity and the main window the shell opens at start.
#include <array>

#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "support/fixture_server.hpp"
#include "util/unicode.hpp"

namespace pellux::app {
namespace {

TEST(AppContext, ServesTheEntryPage) {
  AppContext context = build_app_context();
  ASSERT_TRUE(context.assets);
  auto page = context.assets("/");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->content_type.starts_with("text/html")) << page->content_type;
  EXPECT_NE(page->body.find("<html"), std::string::npos);
}

TEST(AppContext, IconIsTheLogoOnARoundedSquare) {
  const std::string icon = build_app_context().icon_rgba;
  ASSERT_EQ(icon.size(), static_cast<std::size_t>(kIconSize) * kIconSize * 4);
  auto pixel = [&](int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(icon.data()) + (y * kIconSize + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);                       // outside the rounded corner
  EXPECT_EQ(pixel(12, 12)[3], 0);
  EXPECT_EQ(pixel(128, 20), (std::array<int, 4>{0x12, 0x17, 0x22, 255}));  // the square
  EXPECT_EQ(pixel(96, 150), (std::array<int, 4>{0x5B, 0x8C, 0xFF, 255}));  // the letter's stem
}

TEST(AppContext, PageHostsFollowTheServiceAddressesAsJsonText) {
  pellux::testing::ScopedServiceUrl social(net::Service::Social, "http://127.0.0.1:4100");
  pellux::testing::ScopedServiceUrl heads(net::Service::HeadAvatar, "http://127.0.0.1:4101/a'b\"c");
  const std::string script = page_hosts_script();
  EXPECT_NE(script.find(R"("social":"http://127.0.0.1:4100")"), std::string::npos) << script;
  // A quote in the address stays inside the JSON text.
  EXPECT_NE(script.find(R"("headAvatar":"http://127.0.0.1:4101/a'b\"c")"), std::string::npos) << script;
  EXPECT_NE(script.find("Object.freeze("), std::string::npos);
  EXPECT_EQ(build_app_context().main_window.start_script, page_hosts_script());
}

// An address that is not UTF-8 neither stops the start nor reaches the page as bytes it cannot run.
TEST(AppContext, PageHostsAreUtf8WhateverTheAddress) {
  pellux::testing::ScopedServiceUrl heads(net::Service::HeadAvatar, "http://127.0.0.1:4101/\xff\xfe");
  const std::string script = page_hosts_script();
  EXPECT_TRUE(util::is_valid_utf8(script)) << script;
  EXPECT_NE(script.find("\"headAvatar\":\"http://127.0.0.1:4101/\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos)
      << script;
}

}  // namespace
}  // namespace pellux::app
