/*
 * Supplies what every cloud skins command builds on: the base address, the token in the credential
 * store, requests carrying the User-Agent and a time limit, and the text of a failed reply. The
 * limits sit in atomics that the testing functions lower and restore, and skins_send normalises
 * the address before the memory download runs.
 */
#include "pellux_skins/client.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "net/base_urls.hpp"
#include "net/url.hpp"
#include "pellux_skins/test_seams.hpp"
#include "records/codec.hpp"
#include "platform/credential_store.hpp"
#include "util/unicode.hpp"

namespace pellux::skins {

namespace {

constexpr std::chrono::milliseconds kRequestLimit = std::chrono::seconds(30);
// Read once per request by skins_request, so a test's change applies only to requests built
// afterwards.
std::atomic<long long> g_request_limit_ms{kRequestLimit.count()};
std::atomic<std::uint64_t> g_skin_byte_limit{kMaxSkinBytes};

}  // namespace

namespace testing {

void set_request_limit(std::chrono::milliseconds limit) { g_request_limit_ms = limit.count(); }
void reset_request_limit() { g_request_limit_ms = kRequestLimit.count(); }
void set_skin_byte_limit(std::uint64_t limit) { g_skin_byte_limit = limit; }
void reset_skin_byte_limit() { g_skin_byte_limit = kMaxSkinBytes; }

}  // namespace testing

std::uint64_t skin_byte_limit() { return g_skin_byte_limit.load(); }

std::string_view user_agent() {
  // Built once on first call; the returned view stays valid for the rest of the program.
  static const std::string agent = std::string("PelluxLauncher/") + PELLUX_LAUNCHER_VERSION;
  return agent;
}

std::string skins_base_url() {
  std::string base;
  // kBaseEnv is a string_view with no guaranteed terminating null, hence the copy before getenv.
  const char* value = std::getenv(std::string(kBaseEnv).c_str());
  if (value && util::is_valid_utf8(value)) {
    base = value;
  } else {
    // The social host also serves the skins API; its own override applies.
    base = net::base_url(net::Service::Social);
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Result<std::string> skins_load_token() {
  auto token = platform::credential_store()->read(kTokenService, kTokenUser);
  // A locked entry is there: signing in again would not help, so it gets its own text.
  if (!token && token.kind() == ErrorKind::Locked) return token;
  // Any other failure, an absent entry or a store error, reads as the sign-in text.
  if (!token) return fail(ErrorKind::NotFound, std::string(kSignInText));
  return std::move(token).value();
}

Status skins_save_token(std::string_view token) {
  return platform::credential_store()->write(kTokenService, kTokenUser, token);
}

void skins_delete_token() { (void)platform::credential_store()->remove(kTokenService, kTokenUser); }

net::Request skins_request(std::string method, std::string url) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"User-Agent", std::string(user_agent()), false});
  request.total_limit = std::chrono::milliseconds(g_request_limit_ms.load());
  return request;
}

void skins_auth_headers(net::Request& request, std::string_view token) {
  // The same token goes in both headers; their true flag, false for the User-Agent, is what keeps
  // them to the request's origin.
  request.headers.push_back({"Authorization", "Bearer " + std::string(token), true});
  request.headers.push_back({"X-Pellux-Token", std::string(token), true});
}

Result<net::Response> skins_send(net::MemoryDownload download) {
  // Browser rules ("\" separates segments, upper-case escapes), not libcurl's own.
  auto url = net::normalize_url(download.request.url);
  if (!url) {
    // A bad address becomes a Network failure naming the address; the caller's word_failure, when
    // set, rewords it as it would a client failure.
    Error client = fail(ErrorKind::Network, url.error() + " for url (" + download.request.url + ")");
    return download.word_failure ? download.word_failure(std::move(client)) : client;
  }
  download.request.url = std::move(url).value();
  return net::download_to_memory(download);
}

Result<net::Response> skins_send(net::Request request) {
  net::MemoryDownload download;
  download.request = std::move(request);
  return skins_send(std::move(download));
}

std::string skins_api_error_text(const net::Response& response) {
  auto parsed = records::parse_tree(response.body);
  if (parsed && parsed->is_object()) {
    const nlohmann::json& value = *parsed;
    auto error = value.find("error");
    // Only a JSON object whose "error" is a string gives that string through reply_text; an
    // unparsable body, a non-object or a missing or non-string "error" falls back to the status,
    // e.g. "Pellux Skins: HTTP " plus status_text(502).
    if (error != value.end() && error->is_string()) return net::reply_text(error->get_ref<const std::string&>());
  }
  return "Pellux Skins: HTTP " + net::status_text(response.status);
}

}  // namespace pellux::skins
