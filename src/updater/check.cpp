/*
 * Fetches this platform's update descriptor from the services base address, decodes it, and turns
 * it into an offer only when its version is newer than the running one. The request asks caches
 * not to serve a stored copy, and the reply is bounded by kDescriptorCeiling. A transport failure,
 * a non-success HTTP status and an undecodable body each give their own prefixed error.
 */
#include "updater/check.hpp"

#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "updater/version.hpp"
#include "util/unicode.hpp"

namespace pellux::updater {
namespace {

// The descriptor carries no platform field, so each platform reads its own.
#ifdef _WIN32
constexpr std::string_view kDescriptorPath = "/updates/latest.json";
#else
// Non-Windows builds read a path under `linux/`; Windows builds read the root path.
constexpr std::string_view kDescriptorPath = "/updates/linux/latest.json";
#endif

constexpr std::string_view kInvalidPrefix = "latest.json invalide: ";
// latest.json is a few hundred bytes; a larger reply is no descriptor of ours.
constexpr std::uint64_t kDescriptorCeiling = 1024 * 1024;

}  // namespace

std::string update_descriptor_url() { return net::service_url(net::Service::Services, kDescriptorPath); }

Result<records::LatestFile> parse_latest_file(std::string_view body) {
  auto latest = records::from_text<records::LatestFile>(body);
  // The decoder's own message is dropped in favour of net's fixed text. check_launcher_update then
  // puts kInvalidPrefix in front of it.
  if (!latest) return fail(ErrorKind::Invalid, std::string(net::kDecodeErrorText));
  return std::move(*latest);
}

records::LauncherUpdateInfo offer_from(records::LatestFile latest) {
  records::LauncherUpdateInfo offer;
  offer.version = std::move(latest.version);
  // Blankness is judged on Unicode, so notes made only of spaces or other blank characters are
  // replaced with kDefaultNotes.
  offer.notes = util::is_unicode_blank(latest.notes) ? std::string(kDefaultNotes) : std::move(latest.notes);
  offer.url = std::move(latest.url);
  offer.signature = std::move(latest.signature);
  return offer;
}

Result<std::optional<records::LauncherUpdateInfo>> check_launcher_update(std::string_view current_version) {
  net::Request request;
  request.url = update_descriptor_url();
  request.headers.push_back({"Cache-Control", "no-cache"});
  auto response = net::send_bounded(request, kDescriptorCeiling);
  if (!response) return fail(ErrorKind::Network, "Vérification de mise à jour impossible: " + response.error());
  if (!response->success()) return fail(ErrorKind::Network, "Serveur de mise à jour: HTTP " + net::status_text(response->status));
  auto latest = parse_latest_file(response->body);
  if (!latest) return fail(ErrorKind::Invalid, std::string(kInvalidPrefix) + latest.error());
  // An equal or older version is a success with no offer, not an error. For example, current
  // "1.2.0" against descriptor "1.2.0" gives nothing.
  if (!is_newer_version(latest->version, current_version)) return std::optional<records::LauncherUpdateInfo>();
  return std::optional<records::LauncherUpdateInfo>(offer_from(std::move(*latest)));
}

}  // namespace pellux::updater
