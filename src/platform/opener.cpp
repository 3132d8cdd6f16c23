#include "platform/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <mutex>

#include "platform/glib_handles.hpp"
#include "util/unicode.hpp"

namespace pellux::platform {

namespace {

std::mutex g_launcher_mutex;
UriLauncher g_launcher;

Status launch_default(const std::string& uri) {
  GErrorPtr error;
  // The GError set by GIO lands in `error` when the GErrorOut temporary dies at the end of this
  // full expression, so `error_text` sees it.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, out_error(error))) {
    return fail(error_text(error, "échec de l'ouverture"));
  }
  return {};
}

Status launch(const std::string& uri) {
  UriLauncher launcher;
  {
    std::lock_guard lock(g_launcher_mutex);
    // Copying the launcher lets it run without holding the mutex, so `set_uri_launcher` never
    // waits on a slow launch.
    launcher = g_launcher;
  }
  return launcher ? launcher(uri) : launch_default(uri);
}

Status open_file_uri(const std::filesystem::path& path) {
  GErrorPtr error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, out_error(error)));
  if (!uri) return fail(error_text(error, "chemin invalide"));
  return launch(uri.get());
}

}  // namespace

bool is_external_url(std::string_view url) {
  // The scheme is compared without regard to case, as browsers do; control characters and blanks
  // never reach a handler.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
  }
  std::string lower = util::ascii_lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  return lower.starts_with("https://") || lower.starts_with("http://") ||
         lower.starts_with("mailto:") || lower.starts_with("tel:");
}

Status open_url(std::string_view url) {
  if (!is_external_url(url)) return fail("Adresse refusée: " + std::string(url));
  return launch(std::string(url));
}

Status open_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("Chemin invalide: " + path.string());
  return open_file_uri(path);
}

Status reveal_item_in_dir(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("Chemin invalide: " + path.string());
  return open_file_uri(path.parent_path());
}

void set_uri_launcher(UriLauncher launcher) {
  std::lock_guard lock(g_launcher_mutex);
  g_launcher = std::move(launcher);
}

}  // namespace pellux::platform
