#include "app/app_context.hpp"

#ifdef PELLUX_HAVE_ASSETS
#include "assets/assets.hpp"
#endif

namespace pellux::app {

namespace {

#ifndef PELLUX_HAVE_ASSETS
// Served until the front end is embedded: a plain page on the launcher's background.
constexpr std::string_view kFallbackPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Pellux Launcher</title>"
    "<style>html,body{margin:0;height:100%;background:#090B10;color:#e6e8ee;font-family:sans-serif}"
    "body{display:flex;align-items:center;justify-content:center}</style></head>"
    "<body><h1>Pellux Launcher</h1></body></html>";
#endif

std::optional<platform::SchemeResponse> embedded_asset(std::string_view path_and_query) {
#ifdef PELLUX_HAVE_ASSETS
  auto asset = assets::lookup(path_and_query);
  if (!asset) return std::nullopt;
  return platform::SchemeResponse{std::move(asset->body), std::move(asset->content_type)};
#else
  (void)path_and_query;
  return platform::SchemeResponse{std::string(kFallbackPage), "text/html"};
#endif
}

}  // namespace

AppContext build_app_context() {
  AppContext context;
  platform::WindowSpec& main = context.main_window;
  main.label = "main";
  main.title = context.identity.name;
  main.url = platform::app_url("/");
  main.width = 1280;
  main.height = 780;
  main.min_width = 980;
  main.min_height = 640;
  main.background = platform::Rgba{9, 11, 16, 255};  // the page's own background: no light flash
  main.channel = true;
  main.visible = true;
  context.assets = embedded_asset;
#ifdef PELLUX_HAVE_ASSETS
  if (auto logo = assets::lookup("/pelluxlauncher.png"); logo && logo->content_type == "image/png") {
    context.icon_png = std::move(logo->body);
  }
#endif
  return context;
}

}  // namespace pellux::app
