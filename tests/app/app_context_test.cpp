// The application context: the launcher's identity and the main window the shell opens at start.
#include <array>

#include <gtest/gtest.h>

#include "app/app_context.hpp"

namespace pellux::app {
namespace {

TEST(AppContext, IdentityAndMainWindowSettings) {
  AppContext context = build_app_context();
  EXPECT_EQ(context.identity.name, "Pellux Launcher");
  EXPECT_EQ(context.identity.version, "1.1.3");
  EXPECT_EQ(context.identity.identifier, "fr.quillmarsh.pelluxlauncher");

  const platform::WindowSpec& main = context.main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Pellux Launcher");
  EXPECT_EQ(main.url, "pellux://localhost/");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 780);
  EXPECT_EQ(main.min_width, 980);
  EXPECT_EQ(main.min_height, 640);
  ASSERT_TRUE(main.background.has_value());
  EXPECT_EQ(main.background->r, 9);
  EXPECT_EQ(main.background->g, 11);
  EXPECT_EQ(main.background->b, 16);
  EXPECT_EQ(main.background->a, 255);
  EXPECT_TRUE(main.channel);
  EXPECT_TRUE(main.visible);
}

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

}  // namespace
}  // namespace pellux::app
