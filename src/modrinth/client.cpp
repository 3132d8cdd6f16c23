/*
 * Builds the Modrinth request addresses and sends its GETs. modrinth_http_client gives the headers
 * that every request copies. The URL helpers join the base, "/v2" and an escaped project segment.
 * modrinth_get and install_get_body read API replies whole, and fetch_to_file streams a download
 * into a temporary file checked against the expected digest and size. Both readers treat a 400–599
 * status as a failure and any other status as success.
 */
#include "modrinth/client.hpp"



#include "modrinth/pack_checks.hpp"
#include "net/base_urls.hpp"
#include "net/percent.hpp"

namespace pellux::modrinth {
namespace {

// Only 4xx and 5xx fail, so any other status, 3xx included, counts as success and its body is
// used.
bool is_failure_status(long status) { return status >= 400 && status <= 599; }

Error status_error(long status, const std::string& url) {
  return fail(ErrorKind::Network, "HTTP " + net::status_text(status) + " — " + url);
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '~';
}

}  // namespace

Result<ModrinthClient> modrinth_http_client() {
  return ModrinthClient{{net::Header{"User-Agent", std::string(kUserAgent)}}};
}

std::string modrinth_api_url(std::string_view path) {
  return net::base_url(net::Service::Modrinth) + "/v2" + std::string(path);
}

std::string project_segment(std::string_view project_id) {
  std::string out;
  // Each byte is kept or escaped on its own, so a multi-byte UTF-8 character becomes one %XX per
  // byte; "my mod" gives "my%20mod".
  for (unsigned char c : project_id) {
    if (is_unreserved(c)) out += static_cast<char>(c);
    else net::append_percent_escape(out, c);
  }
  return out;
}

std::string project_url(std::string_view project_id) { return modrinth_api_url("/project/" + project_segment(project_id)); }

std::string versions_url(std::string_view project_id) { return project_url(project_id) + "/version"; }

Result<net::Response> modrinth_get(const ModrinthClient& client, const std::string& url,
                                   std::optional<std::uint64_t> body_limit) {
  net::Request request;
  request.url = url;
  request.headers = client.headers;
  request.body_limit = body_limit;
  // Every GET goes through send_bounded with the service ceiling, besides any body_limit the
  // caller set on the request.
  return net::send_bounded(request, net::kServiceReplyCeiling);
}

Result<std::string> install_get_body(const ModrinthClient& client, const std::string& url) {
  PELLUX_TRY(net::Response response, modrinth_get(client, url));
  if (is_failure_status(response.status)) return status_error(response.status, url);
  return std::move(response.body);
}

std::filesystem::path partial_path(const std::filesystem::path& target) {
  // The suffix goes on the whole file name, so "mods/a.jar" becomes "mods/a.jar.pellux-download"
  // in the same folder.
  return target.string() + std::string(kPartialSuffix);
}

Result<net::TempFile> fetch_to_file(const ModrinthClient& client, const std::string& url,
                                    const std::filesystem::path& partial, const records::MrHashes& expected,
                                    std::optional<SizeCheck> size) {
  net::FileDownload download;
  download.request.url = url;
  download.request.headers = client.headers;
  // Digest and size mismatches fail as Invalid, not Network, with the texts set just below.
  download.expected.kind = ErrorKind::Invalid;
  // The stronger digest alone, as the format's readers do.
  if (expected.sha512) download.expected.sha512 = expected.sha512;
  else download.expected.sha1 = expected.sha1;
  download.expected.sha512_text = std::string(kSha512MismatchText);
  download.expected.sha1_text = std::string(kSha1MismatchText);
  if (size) {
    download.expected.size = size->size;
    download.expected.size_text = size->text;
  }
  // The head's status is judged here, so a 400–599 reply fails with the same "HTTP … — url" text
  // that install_get_body gives.
  download.hooks.accept = [&](const net::Response& head) -> Status {
    if (is_failure_status(head.status)) return status_error(head.status, url);
    return {};
  };
  // The file is created at the partial path, not at the target, so what already sits at the target
  // stays until the caller commits.
  download.hooks.open = [&] { return net::TempFile::create(partial); };
  return net::download_to_file(download);
}

}  // namespace pellux::modrinth
