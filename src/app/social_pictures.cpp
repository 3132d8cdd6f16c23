#include "app/social_pictures.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/task_pool.hpp"
#include "net/form.hpp"
#include "social/attachments.hpp"

namespace pellux::app {
namespace {

using Picture = std::shared_ptr<const social::ReceivedPicture>;

// The pictures read last, so a row drawn again as the list scrolls back reads nothing again.
constexpr std::size_t kKeptPictures = 32;
constexpr std::size_t kKeptBytes = 32u * 1024 * 1024;

struct Kept {
  std::string url;
  Picture picture;
};

std::mutex g_mutex;
std::list<Kept> g_kept;  // newest first
std::size_t g_kept_bytes = 0;

// The kept entry of `url`, or the end; with g_mutex held.
std::list<Kept>::iterator find_kept(std::string_view url) {
  auto it = g_kept.begin();
  while (it != g_kept.end() && it->url != url) ++it;
  return it;
}

void keep(std::string url, Picture picture) {
  std::lock_guard lock(g_mutex);
  if (auto it = find_kept(url); it != g_kept.end()) {
    g_kept_bytes -= it->picture->bytes.size();
    g_kept.erase(it);
  }
  g_kept_bytes += picture->bytes.size();
  g_kept.push_front({std::move(url), std::move(picture)});
  while (g_kept.size() > kKeptPictures || (g_kept_bytes > kKeptBytes && g_kept.size() > 1)) {
    g_kept_bytes -= g_kept.back().picture->bytes.size();
    g_kept.pop_back();
  }
}

// The picture of `url`: the one kept (made the newest), else read with every check and kept.
Result<Picture> picture_of(const std::string& url) {
  {
    std::lock_guard lock(g_mutex);
    if (auto it = find_kept(url); it != g_kept.end()) {
      g_kept.splice(g_kept.begin(), g_kept, it);
      return it->picture;
    }
  }
  auto read = social::social_picture(url);
  if (!read) return std::move(read).take_error();
  auto picture = std::make_shared<const social::ReceivedPicture>(std::move(read).value());
  keep(url, picture);
  return picture;
}

// The friend's address a picture address names, or nullopt when the path is not one.
std::optional<std::string> named_url(std::string_view path_and_query) {
  if (!path_and_query.starts_with(kSocialPicturePath)) return std::nullopt;
  std::string_view rest = path_and_query.substr(kSocialPicturePath.size());
  if (rest.empty() || rest.front() != '?') return std::nullopt;
  for (auto& [name, value] : net::form_decode(rest.substr(1))) {
    if (name == "url") return std::move(value);
  }
  return std::string();
}

platform::SchemeResponse answer_of(const Result<Picture>& picture) {
  if (!picture) return {picture.error(), "text/plain; charset=utf-8", 502, true};
  const auto& found = **picture;
  return {found.bytes, found.media_type, 200, true};
}

}  // namespace

Result<std::string> social_picture_address(std::string_view url) {
  std::string owned(url);
  auto picture = picture_of(owned);
  if (!picture) return std::move(picture).take_error();
  return platform::app_url(std::string(kSocialPicturePath) + "?url=" + net::form_encode_component(owned));
}

bool serve_social_picture(std::string_view path_and_query, platform::SchemeAnswer answer) {
  auto url = named_url(path_and_query);
  if (!url) return false;
  auto task = [url = std::move(*url), answer]() { answer(answer_of(picture_of(url))); };
  if (!command_pool().post(task)) answer({"Le launcher se ferme.", "text/plain; charset=utf-8", 503, true});
  return true;
}

}  // namespace pellux::app
