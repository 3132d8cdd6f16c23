/*
 * Sends HTTP requests through libcurl, one Hop per exchange, while run() follows redirects itself.
 * libcurl feeds a Hop's on_header and on_body. At the end of the final header block the Hop throws
 * away a followed redirect's body, refuses an announced length above body_limit, or hands the head
 * to a stream sink. Its body pieces then go either to that sink or into response.body under the
 * same limit. Between hops, run() keeps one deadline for the whole request, drops credentials and
 * secret headers, and turns some redirects into GETs. The public send variants and the JSON and
 * text getters are wrappers over run().
 */
#include "net/http.hpp"

#include <algorithm>
#include <charconv>

#include "net/curl_client.hpp"
#include "net/form.hpp"
#include "net/reason_phrase.hpp"
#include "jobs/job.hpp"
#include "net/url.hpp"
#include "records/codec.hpp"
#include "util/unicode.hpp"

namespace pellux::net {

namespace {

using Clock = std::chrono::steady_clock;

// The sizes are compared first, so names are only lowered when their lengths match. The folding
// covers ASCII letters only.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && util::ascii_lower(a) == util::ascii_lower(b);
}

bool names_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return iequals(h.name, name); });
}

// 300 and 304 are not listed, so they are returned as final responses and never followed.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// CR and LF are only trimmed at the end, because libcurl hands each header line over with its line
// ending.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// One request/response exchange with libcurl (one hop).
struct Hop {
  const StreamSink* sink = nullptr;
  std::optional<std::uint64_t> body_limit;
  bool follow = false;  // a followed redirect's body is thrown away

  Response response;
  bool headers_done = false;
  bool discard = false;
  bool head_sent = false;
  bool cut = false;  // a failed status's body was cut at kErrorBodyLimit
  std::uint64_t received = 0;

  // head_sent is set before the call, so run() never sends the head a second time, even after a
  // refusal. A refusal sets stopped, so the write error that follows is not reported as a network
  // failure.
  bool send_head() {
    head_sent = true;
    if (sink && sink->on_head && !sink->on_head(response)) {
      response.stopped = true;
      return false;
    }
    return true;
  }

  // End of a header block: an interim 1xx block starts over.
  bool end_of_headers() {
    // An interim status such as 100 leaves headers_done false, and the next "HTTP/" line clears
    // its headers.
    if (response.status < 200) return true;
    headers_done = true;
    // The body is only thrown away when run() will follow this response: following is on, the
    // status is one it follows, and a Location is present.
    discard = follow && is_followed_redirect(response.status) && response.header("location").has_value();
    if (discard) return true;
    // A streamed body is always limited, but a held one only on success, because a failed status's
    // body is cut by error_body. With no Content-Length, the announced length is 0 and passes
    // here; on_body still counts the bytes.
    if (body_limit && (sink || response.success())) {
      const std::uint64_t announced = response.content_length().value_or(0);
      if (announced > *body_limit) {
        response.over_limit = true;
        // Returning false makes on_header return 0, and libcurl then ends with CURLE_WRITE_ERROR.
        // perform_hop accepts that error because over_limit is set.
        return false;
      }
      // Held whole: one allocation instead of doubling through a large document.
      if (!sink) response.body.reserve(static_cast<std::size_t>(announced));
    }
    return sink ? send_head() : true;
  }

  // A failed status's body is only read for its text, up to kErrorBodyLimit (the ceiling of a
  // successful body does not apply): a longer one is cut there, on a character's boundary, with "…".
  std::size_t error_body(std::string_view piece) {
    // received counts only the bytes appended. Once a piece would pass kErrorBodyLimit, only the
    // bytes up to the limit are kept.
    if (received + piece.size() <= kErrorBodyLimit) {
      received += piece.size();
      response.body.append(piece);
      return piece.size();
    }
    response.body.append(piece.substr(0, static_cast<std::size_t>(kErrorBodyLimit - received)));
    // Trailing continuation bytes (10xxxxxx) are popped first, then one lead byte of 0xC0 or
    // above. So the last multi-byte character before the cut is dropped whole: a dangling "C3 A9"
    // loses both bytes.
    while (!response.body.empty() && (static_cast<unsigned char>(response.body.back()) & 0xC0) == 0x80) {
      response.body.pop_back();
    }
    if (!response.body.empty() && static_cast<unsigned char>(response.body.back()) >= 0xC0) response.body.pop_back();
    response.body += "…";
    cut = true;
    // Returning 0 stops the transfer, and `cut` lets perform_hop accept the resulting write error.
    return 0;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    Hop& hop = *static_cast<Hop*>(self);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      hop.response.headers.clear();
      hop.headers_done = false;
      std::size_t space = line.find(' ');
      // The status is read from the three characters after the first space, so "HTTP/1.1 404 Not
      // Found" gives 404. A line without a space gives 0.
      hop.response.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
      return n;
    }
    // A blank line ends a block. Returning 0 instead of n makes libcurl abort the exchange.
    if (line == "\r\n" || line == "\n") return hop.end_of_headers() ? n : 0;
    std::size_t colon = line.find(':');
    // A line without a colon, such as a folded continuation, is ignored.
    if (colon != std::string_view::npos) {
      hop.response.headers.emplace_back(std::string(line.substr(0, colon)),
                                        std::string(trim_blanks(line.substr(colon + 1))));
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    Hop& hop = *static_cast<Hop*>(self);
    std::size_t n = size * count;
    if (hop.discard) return n;
    std::string_view piece(data, n);
    if (!hop.sink && !hop.response.success()) return hop.error_body(piece);
    bool over = false;
    // Only what fits is kept. With a limit of 100, 90 bytes received and a 25-byte piece, 10 bytes
    // go on, then over_limit is set and the transfer is aborted.
    if (hop.body_limit && hop.received + n > *hop.body_limit) {
      piece = piece.substr(0, static_cast<std::size_t>(*hop.body_limit - hop.received));
      over = true;
    }
    hop.received += piece.size();
    if (hop.sink) {
      // The sink gets the trimmed piece before the over-limit stop, but an empty piece is never
      // passed to it.
      if (!piece.empty() && hop.sink->on_body && !hop.sink->on_body(piece)) {
        hop.response.stopped = true;
        return 0;
      }
    } else {
      hop.response.body.append(piece);
    }
    if (over) {
      hop.response.over_limit = true;
      return 0;
    }
    return n;
  }
};

struct HopInput {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  const Body* body = nullptr;
  std::optional<std::chrono::milliseconds> timeout;
  std::stop_token stop;
};

// libcurl calls this while the exchange runs, about once a second when no byte moves.
int stop_requested(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

void set_method_and_body(CURL* e, const HopInput& in, detail::MimeHandle& mime) {
  // HEAD sends no body, even when the request carries one.
  if (in.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    return;
  }
  if (in.method != "GET" && in.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, in.method.c_str());
  if (!in.body) {
    if (in.method == "POST") {
      // A POST without a body still goes out as a POST with an empty body.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      // HTTPGET resets the request to GET, so a bodyless method such as DELETE is named again
      // after it.
      if (in.method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, in.method.c_str());
    }
    return;
  }
  // Multipart parts take precedence over `bytes` whenever any are present.
  if (!in.body->parts.empty()) {
    mime.reset(curl_mime_init(e));
    for (const MultipartPart& part : in.body->parts) {
      curl_mimepart* p = curl_mime_addpart(mime.get());
      curl_mime_name(p, part.name.c_str());
      curl_mime_data(p, part.data.data(), part.data.size());
      if (part.file_name) curl_mime_filename(p, part.file_name->c_str());
      if (part.content_type) curl_mime_type(p, part.content_type->c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(in.body->bytes.size()));
    // libcurl does not copy POSTFIELDS, so the bytes must outlive curl_easy_perform. They do,
    // because in.body points into the caller's Request.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, in.body->bytes.data());
  }
  // POSTFIELDS and MIMEPOST turn the method to POST: say the caller's again.
  if (in.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, in.method.c_str());
}

detail::SlistHandle build_headers(const HopInput& in) {
  curl_slist* list = nullptr;
  bool named_type = names_header(in.headers, "content-type");
  // The caller's Content-Type wins. Otherwise a raw body sends its own type. A raw body without a
  // type, or a bodyless POST, gets an empty "Content-Type:", which removes the type libcurl would
  // add. A multipart body keeps the type libcurl makes for it.
  if (!named_type) {
    if (in.body && in.body->parts.empty() && !in.body->content_type.empty()) {
      list = detail::append_header(list, "Content-Type", in.body->content_type);
    } else if (in.body ? in.body->parts.empty() : in.method == "POST") {
      // libcurl would add its form type to any body.
      list = curl_slist_append(list, "Content-Type:");
    }
  }
  for (const Header& h : in.headers) list = detail::append_header(list, h.name, h.value);
  // libcurl adds these on its own: only the caller's headers go out.
  if (!names_header(in.headers, "accept")) list = curl_slist_append(list, "Accept:");
  if (!names_header(in.headers, "expect")) list = curl_slist_append(list, "Expect:");
  return detail::SlistHandle(list);
}

// Each hop gets a fresh easy handle. The MIME and header lists live until curl_easy_perform
// returns. Errors are worded with url_as_passed, the caller's address, not the redirect's.
Result<Response> perform_hop(const HopInput& in, Hop& hop, const std::string& url_as_passed) {
  char error_buffer[CURL_ERROR_SIZE];
  detail::EasyHandle easy = detail::new_easy(error_buffer);
  CURL* e = easy.get();
  detail::MimeHandle mime;
  curl_easy_setopt(e, CURLOPT_URL, in.url.c_str());
  set_method_and_body(e, in, mime);
  detail::SlistHandle headers = build_headers(in);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Hop::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Hop::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
  // The timeout is at least 1 ms, because libcurl reads 0 as no timeout at all.
  if (in.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, in.timeout->count())));
  if (in.stop.stop_possible()) {
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &stop_requested);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &in.stop);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  }
  CURLcode rc = curl_easy_perform(e);
  // Only a requested stop is reported as Cancelled, with the jobs' stop text.
  if (rc == CURLE_ABORTED_BY_CALLBACK && in.stop.stop_requested()) {
    return fail(ErrorKind::Cancelled, std::string(jobs::kStoppedText));
  }
  // A write error that the Hop caused itself (over the limit, a sink's stop, or a cut error body)
  // still returns the response collected so far.
  if (rc != CURLE_OK && !((rc == CURLE_WRITE_ERROR) && (hop.response.over_limit || hop.response.stopped || hop.cut))) {
    return fail(ErrorKind::Network, detail::client_error_text(rc, error_buffer, url_as_passed));
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // libcurl reports 0 when no response arrived, and the status parsed from the header lines is
  // then kept.
  if (status != 0) hop.response.status = status;
  // The hop's own address, already without credentials, is what resolve_location resolves against.
  hop.response.url = in.url;
  return std::move(hop.response);
}

// Where a 3xx points, resolved against the URL it came from; empty when it has no usable Location.
std::string resolve_location(const Response& response) {
  auto location = response.header("location");
  if (!location) return {};
  auto base = parse_url(response.url);
  if (!base) return {};
  auto next = parse_url(*location, *base);
  return next ? next->href() : std::string();
}

// The URL without its user name and password; unchanged when it has none or does not parse.
std::string without_credentials(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed || (parsed->user.empty() && parsed->password.empty())) return url;
  parsed->user.clear();
  parsed->password.clear();
  return parsed->href();
}

std::string origin_of(std::string_view url) {
  auto parsed = parse_url(url);
  // An address that does not parse has an empty origin, which run() treats as a different origin.
  return parsed ? parsed->origin() : std::string();
}

// `status_seen`, when given, gets the last final status that arrived, even when its body was lost.
Result<Response> run(const Request& request, const StreamSink* sink,
                     const std::function<Status(const std::string&)>* allow_hop, int max_hops,
                     long* status_seen = nullptr) {
  // One deadline covers every hop. With a 10 s total and 4 s spent on the first hop, the next one
  // gets about 6000 ms. An expired deadline fails before a hop starts.
  const auto deadline = request.total_limit ? std::optional(Clock::now() + *request.total_limit) : std::nullopt;
  const std::string first_origin = origin_of(request.url);
  HopInput in{request.method, request.url, request.headers, request.body ? &*request.body : nullptr, std::nullopt,
              request.stop};
  bool follow = request.redirects == Redirects::Follow;
  for (int hops = 0;; ++hops) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        return fail(ErrorKind::Network, detail::client_error_text(CURLE_OPERATION_TIMEDOUT, nullptr, request.url));
      }
      in.timeout = left;
    }
    // Credentials are stripped again on every hop, because a Location may carry new ones.
    if (!request.send_url_credentials) in.url = without_credentials(in.url);
    Hop hop;
    hop.sink = sink;
    hop.body_limit = request.body_limit;
    hop.follow = follow;
    auto performed = perform_hop(in, hop, request.url);
    if (!performed) {
      // A failed hop reports a status only when its final header block had arrived.
      if (status_seen) *status_seen = hop.headers_done ? hop.response.status : 0;
      return std::move(performed).take_error();
    }
    Response response = std::move(performed).value();
    if (status_seen) *status_seen = response.status;
    if (is_followed_redirect(response.status)) response.redirect_url = resolve_location(response);
    if (!follow || !is_followed_redirect(response.status) || response.redirect_url.empty()) {
      // The head normally reaches the sink at the end of the header block. A redirect whose body
      // was thrown away there but that is not followed (for example, its Location does not
      // resolve) reaches the sink here instead.
      if (sink && !hop.head_sent && !response.over_limit && !response.stopped) {
        hop.response = response;
        hop.send_head();
        response.stopped = hop.response.stopped;
      }
      return response;
    }
    // With max_hops 10, the eleventh redirect fails as too many redirects.
    if (hops >= max_hops) {
      return fail(ErrorKind::Network, detail::client_error_text(CURLE_TOO_MANY_REDIRECTS, nullptr, request.url));
    }
    // Per the header's rule, an error from allow_hop ends the request as it stands, before the
    // next host is reached.
    if (allow_hop) PELLUX_CHECK((*allow_hop)(response.redirect_url));
    // Secrets stay with the first origin, and once dropped are not sent again.
    if (origin_of(response.redirect_url) != first_origin || first_origin.empty()) {
      // Secret headers are erased from `in`, so coming back to the first origin does not restore
      // them.
      std::erase_if(in.headers, [](const Header& h) { return h.secret; });
    }
    // A 303 turns every method but HEAD into GET; a 301 or 302 only turns POST into GET. A 307 or
    // 308 keeps the method and the body.
    bool to_get = response.status == 303 ? in.method != "HEAD"
                                         : (response.status == 301 || response.status == 302) && in.method == "POST";
    if (to_get) {
      in.method = "GET";
      in.body = nullptr;
      std::erase_if(in.headers, [](const Header& h) { return iequals(h.name, "content-type"); });
    }
    // A form or a token is for the origin it was written for.
    if (in.body && origin_of(response.redirect_url) != origin_of(in.url)) {
      return fail(ErrorKind::Network, "Redirection refusée vers une autre origine: " + response.redirect_url);
    }
    in.url = response.redirect_url;
  }
}

}  // namespace

// The first match wins, so a repeated header gives its first value.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Response::content_length() const {
  auto length = header("content-length");
  if (!length) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), value);
  // The whole value must be digits: "12a", "-1" and a value too large for 64 bits all give
  // nullopt.
  if (ec != std::errc() || end != length->data() + length->size()) return std::nullopt;
  return value;
}

Body json_body(const nlohmann::json& value) { return Body{value.dump(), "application/json", {}}; }

Body form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
  return Body{form_encode(fields), "application/x-www-form-urlencoded", {}};
}

Body multipart_body(std::vector<MultipartPart> parts) { return Body{{}, {}, std::move(parts)}; }

// Redirects are only followed when the request asks for it, up to 10, with no sink and no hop
// check.
Result<Response> send(const Request& request) { return run(request, nullptr, nullptr, 10); }

Error too_large_error(std::uint64_t ceiling, const std::string& url) {
  return fail(ErrorKind::Network,
              "Réponse trop volumineuse (plus de " + std::to_string(ceiling) + " octets) — " + url);
}

Result<Response> send_streamed(const Request& request, const StreamSink& sink) {
  return run(request, &sink, nullptr, 10);
}

Result<Response> send_checked_redirects(Request request,
                                        const std::function<Status(const std::string& next_url)>& allow_hop,
                                        int max_hops) {
  // Following is forced on, so allow_hop sees every redirect.
  request.redirects = Redirects::Follow;
  return run(request, nullptr, &allow_hop, max_hops);
}

Result<Response> send_checked_redirects(Request request,
                                        const std::function<Status(const std::string& next_url)>& allow_hop,
                                        const StreamSink& sink, int max_hops) {
  request.redirects = Redirects::Follow;
  return run(request, &sink, &allow_hop, max_hops);
}

std::string reply_text(std::string_view bytes) { return util::utf8_lossy_cut(bytes, kErrorBodyLimit); }

std::string status_text(long status) { return std::to_string(status) + " " + std::string(reason_phrase(status)); }

Result<nlohmann::json> parse_json_body(std::string_view body) {
  // The records' reader, with their nesting limit: what is accepted here, a launch reads back.
  auto value = records::parse_tree(body);
  // Any failure to read the body becomes a Network error with the decode text.
  if (!value) return fail(ErrorKind::Network, std::string(kDecodeErrorText));
  return std::move(value).value();
}

namespace {

Result<Response> get_ok(const std::string& url, long& status, std::stop_token stop = {}) {
  Request request;
  request.url = url;
  request.stop = std::move(stop);
  request.body_limit = kMetadataCeiling;
  // The status is reset so the caller sees 0 when no final status arrived.
  status = 0;
  PELLUX_TRY(Response response, run(request, nullptr, nullptr, 10, &status));
  // A failed status is reported before any size, so a large 500 reads as its status. Its body was
  // cut by error_body rather than limited by kMetadataCeiling.
  if (!response.success()) {
    return fail(ErrorKind::Network, "HTTP " + status_text(response.status) + " — " + url);
  }
  // A successful body passed the ceiling and was cut, so the reply is refused whole.
  if (response.over_limit) return too_large_error(kMetadataCeiling, url);
  return response;
}

}  // namespace

Result<nlohmann::json> http_get_json(const std::string& url, long& status) {
  PELLUX_TRY(Response response, get_ok(url, status));
  return parse_json_body(response.body);
}

Result<std::string> http_get_text(const std::string& url, long& status, std::stop_token stop) {
  PELLUX_TRY(Response response, get_ok(url, status, std::move(stop)));
  // Invalid UTF-8 in the body is replaced rather than rejected.
  return util::utf8_lossy(response.body);
}

Result<nlohmann::json> http_get_json(const std::string& url, std::stop_token stop) {
  long status = 0;
  PELLUX_TRY(Response response, get_ok(url, status, std::move(stop)));
  return parse_json_body(response.body);
}

Result<std::string> http_get_text(const std::string& url, std::stop_token stop) {
  long status = 0;
  return http_get_text(url, status, std::move(stop));
}

}  // namespace pellux::net
