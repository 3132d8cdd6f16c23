#pragma once
// The Modrinth API (version 2) as the commands speak to it: one base address (`PELLUX_MODRINTH_URL`
// + "/v2"), one User-Agent on every request and no other header of ours, plain GETs, replies read
// whole (API documents) or streamed to a temporary file beside their target (downloads).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/download.hpp"
#include "net/http.hpp"
#include "records/modrinth.hpp"
#include "util/result.hpp"

namespace pellux::modrinth {

inline constexpr std::string_view kUserAgent = "pellux-team/PelluxLauncher (pellux.example)";
// Suffix of a download in progress; renamed over its target once every check passed.
inline constexpr std::string_view kPartialSuffix = ".pellux-download";

// What every request of one command run carries.
struct ModrinthClient {
  std::vector<net::Header> headers;
};
Result<ModrinthClient> modrinth_http_client();

// The API base followed by `path` ("/search", "/project/{id}", ...).
std::string modrinth_api_url(std::string_view path);
// A project id or slug as one path segment: every byte but A-Z, a-z, 0-9, "-", "_" and "~" as
// %XX, so that "." and ".." never read as dot segments.
std::string project_segment(std::string_view project_id);
std::string project_url(std::string_view project_id);
std::string versions_url(std::string_view project_id);

Result<net::Response> modrinth_get(const ModrinthClient& client, const std::string& url,
                                   std::optional<std::uint64_t> body_limit = std::nullopt);

// The installs' reading of an API reply: a status from 400 to 599 fails with
// "HTTP {status text} — {url}"; any other status gives the body.
Result<std::string> install_get_body(const ModrinthClient& client, const std::string& url);
// The reply decoded as a record; a body that does not read gives net's one decoding text.
template <class T>
Result<T> decode_reply(std::string_view body) {
  auto value = records::from_text<T>(body);
  if (!value) return fail(ErrorKind::Network, std::string(net::kDecodeErrorText));
  return value;
}

// "{target}.pellux-download": where a download lands before it is renamed over its target.
std::filesystem::path partial_path(const std::filesystem::path& target);

// A size the document gives, with its text when the body is not of that size.
struct SizeCheck {
  std::uint64_t size = 0;
  std::string text;
};

// A download streamed to a file created new at `partial` (never through a link), its size and
// digests checked as it arrives: the size stops it as soon as the body passes it. Same status rule
// as install_get_body. Every failure removes the file; on success it is the caller's to commit.
Result<net::TempFile> fetch_to_file(const ModrinthClient& client, const std::string& url,
                                    const std::filesystem::path& partial, const records::MrHashes& expected,
                                    std::optional<SizeCheck> size = std::nullopt);

}  // namespace pellux::modrinth
