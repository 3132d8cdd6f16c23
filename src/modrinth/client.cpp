#include "modrinth/client.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "modrinth/pack_checks.hpp"
#include "net/base_urls.hpp"
#include "net/percent.hpp"
#include "util/handles.hpp"
#include "util/io_error.hpp"

namespace pellux::modrinth {
namespace {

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
  return net::send(request);
}

Result<std::string> install_get_body(const ModrinthClient& client, const std::string& url) {
  PELLUX_TRY(net::Response response, modrinth_get(client, url));
  if (is_failure_status(response.status)) return status_error(response.status, url);
  return std::move(response.body);
}

Result<FetchedFile> fetch_to_file(const ModrinthClient& client, const std::string& url,
                                  const std::filesystem::path& partial, const records::MrHashes& expected) {
  util::UniqueFd fd = util::open_fd(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (!fd) return util::io_error(errno);
  FetchedFile fetched;
  FileDigestCheck digest(expected);
  long failed_status = 0;
  int write_errno = 0;
  net::StreamSink sink;
  sink.on_head = [&](const net::Response& head) {
    if (is_failure_status(head.status)) failed_status = head.status;
    return failed_status == 0;
  };
  sink.on_body = [&](std::string_view piece) {
    digest.update(piece);
    fetched.size += piece.size();
    while (!piece.empty()) {
      ssize_t n = ::write(fd.get(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_errno = n < 0 ? errno : EIO;
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  net::Request request;
  request.url = url;
  request.headers = client.headers;
  auto response = net::send_streamed(request, sink);
  auto discard = [&](Error error) -> Error {
    fd.reset();
    std::remove(partial.c_str());
    return error;
  };
  if (!response) return discard(std::move(response).take_error());
  if (failed_status != 0) return discard(status_error(failed_status, url));
  if (write_errno != 0) return discard(util::io_error(write_errno));
  if (int err = fd.close(); err != 0) return discard(util::io_error(err));
  fetched.digest = digest.finish();
  return fetched;
}

PartialFile::PartialFile(std::filesystem::path target)
    : target_(std::move(target)), partial_(target_.string() + std::string(kPartialSuffix)) {}

PartialFile::~PartialFile() {
  if (!done_) std::remove(partial_.c_str());
}

Status PartialFile::commit() {
  if (::rename(partial_.c_str(), target_.c_str()) != 0) return util::io_error(errno);
  done_ = true;
  return {};
}

}  // namespace pellux::modrinth
