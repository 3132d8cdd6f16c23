#pragma once
// The layer under every cloud skins command: the service's base address, the token kept in the
// credential store, the request with the launcher's User-Agent and time limit, the token headers
// and the text of a failed reply. Nothing is kept between calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/download.hpp"
#include "net/http.hpp"
#include "util/result.hpp"

namespace pellux::skins {

inline constexpr std::string_view kBaseEnv = "PELLUX_SKINS_API";
inline constexpr std::string_view kTokenService = "PelluxLauncher.Skins";
inline constexpr std::string_view kTokenUser = "launcher-api-token";
inline constexpr std::string_view kSignInText = "Connecte ton compte Pellux Skins dans le launcher.";
inline constexpr std::string_view kTooHeavyText = "Skin trop lourd (15 Mo max).";
inline constexpr std::uint64_t kMaxSkinBytes = 15ull * 1024 * 1024;

// kMaxSkinBytes, unless a test set a smaller one: the most an image read or an upload carries.
std::uint64_t skin_byte_limit();

// "PelluxLauncher/<version>".
std::string_view user_agent();

// PELLUX_SKINS_API as set (even empty or no address; invalid UTF-8 counts as unset), else the
// social host; trailing "/" removed.
std::string skins_base_url();

// The stored token; the store's locked text (kind Locked) for a locked entry, else kSignInText
// whatever went wrong.
Result<std::string> skins_load_token();
// Replaces the stored token; the store's own text on failure.
Status skins_save_token(std::string_view token);
// Removes the stored token; failures (none stored included) are ignored.
void skins_delete_token();

// A request to `url` with the User-Agent and the whole-exchange time limit.
net::Request skins_request(std::string method, std::string url);
// Adds `Authorization: Bearer <token>` then `X-Pellux-Token: <token>`, both kept to the origin
// of the request's own address (a redirect elsewhere goes on without them).
void skins_auth_headers(net::Request& request, std::string_view token);
// Reads the address by browser rules, then sends through the memory sink (a failure to read the
// address is worded like the client's own). Fails with the client's text.
Result<net::Response> skins_send(net::MemoryDownload download);
// The same under the ceiling of service replies.
Result<net::Response> skins_send(net::Request request);

// The "error" string of a failed reply as it stands, else "Pellux Skins: HTTP {status text}".
std::string skins_api_error_text(const net::Response& response);

// The whole body read as `T`, or the network layer's one decoding text.
template <class T>
Result<T> read_reply(const net::Response& response);

}  // namespace pellux::skins

#include "records/codec.hpp"

namespace pellux::skins {

template <class T>
Result<T> read_reply(const net::Response& response) {
  auto value = records::from_text<T>(response.body);
  if (!value) return fail(ErrorKind::Network, std::string(net::kDecodeErrorText));
  return std::move(value).value();
}

}  // namespace pellux::skins
