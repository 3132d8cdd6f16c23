#pragma once
// HTTP requests over one process-wide libcurl share (DNS cache, TLS sessions, connections).
// Only http and https are spoken. A request carries exactly the headers its caller names: libcurl's
// own `Accept: */*` and `Expect:` are removed and no User-Agent is added. Redirects are followed
// here, hop by hop (at most 10), so that headers marked secret never reach another origin.
// Connect limit 30 s; a transfer that receives no byte for 60 s is abandoned; no overall limit
// unless the request sets one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace pellux::net {

struct Header {
  std::string name;
  std::string value;
  // A secret header (a token) is sent only to the origin of the request's own URL; a redirect to
  // another origin goes on without it (and it stays dropped for the rest of the chain).
  bool secret = false;
};

// One part of a multipart/form-data body. A file part has a file name (and usually a type); a text
// part has neither.
struct MultipartPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
};

// A request body: raw bytes with the media type sent as `Content-Type` (unless the caller's headers
// name one), or multipart parts (libcurl writes the boundary and the type).
struct Body {
  std::string bytes;
  std::string content_type;
  std::vector<MultipartPart> parts;  // non-empty: multipart/form-data, `bytes` unused
};

// Compact JSON (nlohmann's key order: ascending bytes), `application/json`.
Body json_body(const nlohmann::json& value);
// URL-standard form serialisation (see form.hpp), `application/x-www-form-urlencoded`.
Body form_body(const std::vector<std::pair<std::string, std::string>>& fields);
Body multipart_body(std::vector<MultipartPart> parts);

enum class Redirects {
  Follow,    // followed here, at most 10 hops; a 3xx without a usable Location is handed back
  HandBack,  // every 3xx is handed back (Response::redirect_url holds the resolved Location)
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // sent in this order
  std::optional<Body> body;
  Redirects redirects = Redirects::Follow;
  // Overall limit for the whole exchange, every hop included; none when unset.
  std::optional<std::chrono::milliseconds> total_limit;
  // Reading stops at the first byte past this many (a larger Content-Length stops at once):
  // the response comes back with `over_limit` set and the body read so far.
  std::optional<std::uint64_t> body_limit;
  // False: a user name and password written in the URL (of the first hop or any redirect) are
  // left out of what is requested, so libcurl never turns them into an `Authorization` header.
  bool send_url_credentials = true;
  // Once a stop is requested the exchange ends with "Téléchargement annulé" (kind Cancelled), a
  // stalled one included.
  std::stop_token stop;
};

struct Response {
  long status = 0;
  // Headers of the final response in the order received (names as the server wrote them).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string url;           // the URL the final response came from
  std::string redirect_url;  // a 3xx's Location resolved against `url`; empty when none
  bool over_limit = false;   // the body passed Request::body_limit and was cut
  bool stopped = false;      // a streaming sink declined more (see send_streamed)

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
  // The length the response announces, when it announces one that reads as a number.
  std::optional<std::uint64_t> content_length() const;
  bool success() const { return status >= 200 && status <= 299; }
};

// Sends the request and returns the final response whatever its status. Fails (kind Network) only
// when no complete response arrives: "{libcurl message} for url ({url})" with the URL as passed.
// A redirect that would carry the request's body to another origin is not followed: "Redirection
// refusée vers une autre origine: {url}". The body of a failed status (outside 200..299) is read up
// to kErrorBodyLimit bytes, for its text: a longer one is cut there and ends with "…".
Result<Response> send(const Request& request);

inline constexpr std::uint64_t kErrorBodyLimit = 64 * 1024;

// Any text taken from a reply (its body, a field of it) into an error or a message, whatever the
// status: UTF-8 with each invalid sequence replaced by U+FFFD, then cut at kErrorBodyLimit bytes on
// a character's boundary with "…". Only what is kept is converted, so a huge body costs no copy.
std::string reply_text(std::string_view bytes);
// Ceilings of replies held in memory, per kind.
inline constexpr std::uint64_t kMetadataCeiling = 16ull * 1024 * 1024;       // the game's documents
inline constexpr std::uint64_t kServiceReplyCeiling = 64ull * 1024 * 1024;   // API replies

// "Réponse trop volumineuse (plus de {ceiling} octets) — {url}" (kind Network): a reply held in
// memory passed the ceiling of its kind.
Error too_large_error(std::uint64_t ceiling, const std::string& url);

// Streaming form for large bodies: the final response's status and headers go to `on_head` before
// any body byte, then the body goes to `on_body` piece by piece (Response::body stays empty). A
// sink returning false stops the transfer; the response then comes back with `stopped` set.
// Bodies of redirects that are followed never reach the sinks.
struct StreamSink {
  std::function<bool(const Response& head)> on_head;
  std::function<bool(std::string_view piece)> on_body;
};
Result<Response> send_streamed(const Request& request, const StreamSink& sink);

// Follows redirects one hop at a time under the caller's rule: `allow_hop` sees each next URL
// (already resolved and normalised) before it is requested; an error from it ends the chain with
// that error and the hop's host gets no request. At most `max_hops` redirects are followed.
Result<Response> send_checked_redirects(Request request,
                                        const std::function<Status(const std::string& next_url)>& allow_hop,
                                        int max_hops = 10);
// The same, with the final response going to the sinks of send_streamed.
Result<Response> send_checked_redirects(Request request,
                                        const std::function<Status(const std::string& next_url)>& allow_hop,
                                        const StreamSink& sink, int max_hops = 10);

// Status texts: "404 Not Found", "599 <unknown status code>" (reason_phrase.hpp holds the table).
std::string status_text(long status);

// The fixed text for a body that is not one JSON document.
inline constexpr std::string_view kDecodeErrorText = "error decoding response body";

// Plain GET of a metadata document (no header of our own), held to kMetadataCeiling.
//  - no response: the client text alone;
//  - status outside 200..299: "HTTP {status text} — {url}" (body unread);
//  - body not exactly one JSON document (white space may follow): kDecodeErrorText.
// Any JSON value is a result, `null` and bare texts included. A stop ends it as in Request.
Result<nlohmann::json> http_get_json(const std::string& url, std::stop_token stop = {});
// Same texts; the body decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
Result<std::string> http_get_text(const std::string& url, std::stop_token stop = {});
// The same, also giving the response's status (0 when none arrived), so that a caller can branch
// on a 404 without reading the text.
Result<nlohmann::json> http_get_json(const std::string& url, long& status);
Result<std::string> http_get_text(const std::string& url, long& status, std::stop_token stop = {});

// Parses a whole body as one JSON document, or kDecodeErrorText (kind Network).
Result<nlohmann::json> parse_json_body(std::string_view body);

}  // namespace pellux::net
