#include "app/app_context.hpp"

#include <nlohmann/json.hpp>

#include "assets/assets.hpp"
#include "net/base_urls.hpp"
#include "records/codec.hpp"

namespace pellux::app {

namespace {

std::optional<platform::SchemeResponse> embedded_asset(std::string_view path_and_query) {
  auto asset = assets::lookup(path_and_query);
  if (!asset) return std::nullopt;
  return platform::SchemeResponse{std::move(asset->body), std::move(asset->content_type)};
}

}  // namespace

std::string page_hosts_script() {
  // The page cannot read the environment: it gets the service addresses it loads images from.
  nlohmann::json hosts = {{"social", net::base_url(net::Service::Social)},
                          {"headAvatar", net::base_url(net::Service::HeadAvatar)}};
  // Written by the record writer: an address that is not UTF-8 still gives a script the page runs.
  return "Object.defineProperty(window, '__pelluxHosts', {value: Object.freeze(" + records::to_compact(hosts) +
         "), writable: false, configurable: false});";
}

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
  main.start_script = page_hosts_script();
  main.visible = true;
  context.assets = embedded_asset;
  context.icon_rgba = launcher_icon_rgba();
  return context;
}

std::string launcher_icon_rgba() {
  constexpr int n = kIconSize;
  std::string pixels(static_cast<std::size_t>(n) * n * 4, '\0');
  auto inside_rounded_square = [](int x, int y) {
    constexpr int margin = 8, radius = 56;
    constexpr int lo = margin + radius, hi = n - 1 - margin - radius;
    if (x < margin || y < margin || x > n - 1 - margin || y > n - 1 - margin) return false;
    int dx = x < lo ? lo - x : x > hi ? x - hi : 0;
    int dy = y < lo ? lo - y : y > hi ? y - hi : 0;
    return dx * dx + dy * dy <= radius * radius;
  };
  auto in_letter = [](int x, int y) {
    // The stem, the two bars and the bowl of the "P".
    if (x >= 80 && x < 112 && y >= 60 && y < 196) return true;
    if (x >= 112 && x < 136 && ((y >= 60 && y < 92) || (y >= 124 && y < 156))) return true;
    int dx = x - 136, dy = y - 108, d2 = dx * dx + dy * dy;
    return x >= 136 && d2 >= 16 * 16 && d2 < 48 * 48;
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!inside_rounded_square(x, y)) continue;
      unsigned char* p = reinterpret_cast<unsigned char*>(&pixels[(static_cast<std::size_t>(y) * n + x) * 4]);
      const bool letter = in_letter(x, y);
      p[0] = letter ? 0x5B : 0x12;
      p[1] = letter ? 0x8C : 0x17;
      p[2] = letter ? 0xFF : 0x22;
      p[3] = 0xFF;
    }
  }
  return pixels;
}

}  // namespace pellux::app
