#include "net/url.hpp"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "net/percent.hpp"
#include "util/unicode.hpp"

namespace pellux::net {

namespace {

struct CurluFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using CurluHandle = std::unique_ptr<CURLU, CurluFree>;

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return 0;
}

Error url_error(std::string text) { return fail(ErrorKind::Invalid, std::move(text)); }
Error url_error(CURLUcode code) { return url_error(curl_url_strerror(code)); }

// Leading and trailing C0 controls and blanks go; tabs and line breaks anywhere go.
std::string strip_input(std::string_view input) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (char c : input.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The scheme's length when `text` starts with one ("http" in "http:..."), else 0.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    return 0;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.';
    if (!ok) return 0;
  }
  return 0;
}

// Bytes that every part would escape (controls, blank, '"', '<', '>', non-ASCII) are escaped
// before libcurl sees the text, and "\" becomes "/" before the query for special schemes.
std::string prepare(std::string_view text, bool special) {
  std::string out;
  out.reserve(text.size());
  bool before_query = true;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '?' || ch == '#') before_query = false;
    if (special && before_query && ch == '\\') {
      out += '/';
    } else if (c <= 0x20 || c >= 0x7f || ch == '"' || ch == '<' || ch == '>') {
      append_percent_escape(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

// "scheme:" followed by any run of slashes becomes "scheme://" (special schemes but file).
std::string with_authority_slashes(std::string_view text, std::size_t scheme_len) {
  std::size_t i = scheme_len + 1;
  while (i < text.size() && text[i] == '/') ++i;
  return std::string(text.substr(0, scheme_len + 1)) + "//" + std::string(text.substr(i));
}

std::string escape_extra(std::string_view part, std::string_view extra) {
  std::string out;
  out.reserve(part.size());
  for (char c : part) {
    if (extra.find(c) != std::string_view::npos) append_percent_escape(out, static_cast<unsigned char>(c));
    else out += c;
  }
  return out;
}

bool is_single_dot(std::string_view s) { return s == "." || util::ascii_lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  std::string l = util::ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves dot segments (their escaped spellings too); never climbs above "/".
std::string resolve_dots(std::string_view path) {
  std::vector<std::string_view> out;
  std::string_view rest = path.substr(path.empty() || path[0] != '/' ? 0 : 1);
  bool last_was_dot = false;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    last_was_dot = false;
    if (is_double_dot(seg)) {
      if (!out.empty()) out.pop_back();
      last_was_dot = true;
    } else if (is_single_dot(seg)) {
      last_was_dot = true;
    } else {
      out.push_back(seg);
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string result;
  for (std::string_view seg : out) {
    result += '/';
    result += seg;
  }
  if (last_was_dot || result.empty()) result += '/';
  return result;
}

// "/c:" or "/c|", alone or followed by "/".
bool starts_with_drive_letter(std::string_view path) {
  if (path.size() < 3 || path[0] != '/' || (path[2] != ':' && path[2] != '|')) return false;
  char letter = static_cast<char>(path[1] | 0x20);
  return letter >= 'a' && letter <= 'z' && (path.size() == 3 || path[3] == '/');
}

std::optional<std::string> get_part(CURLU* h, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

bool host_allowed(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') return host.back() == ']';
  for (char ch : host) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view(" #%/:<>?@[\\]^|").find(ch) != std::string_view::npos) return false;
  }
  return true;
}

// A domain as browsers write it: UTS #46 to ASCII, non-transitional, with the Bidi and joiner
// checks and without the STD3 and hyphen rules or DNS lengths. Empty when it is refused.
std::string domain_to_ascii(std::string_view domain) {
  UErrorCode status = U_ZERO_ERROR;
  static UIDNA* const idna = uidna_openUTS46(
      UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
  if (!idna || domain.empty()) return {};
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length == 0) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return {};
}

// Where the host of "scheme://authority..." lies: after any "user@", before any ":port". Empty
// for an IPv6 literal, which libcurl's own parser reads.
std::pair<std::size_t, std::size_t> host_span(std::string_view text, std::size_t scheme_len) {
  std::size_t begin = scheme_len + 3;
  std::size_t end = text.find_first_of("/?#", begin);
  if (end == std::string::npos) end = text.size();
  std::size_t at = end > begin ? text.rfind('@', end - 1) : std::string::npos;
  if (at != std::string::npos && at >= begin) begin = at + 1;
  if (begin < text.size() && text[begin] == '[') return {begin, begin};
  std::size_t colon = text.find(':', begin);
  if (colon != std::string::npos && colon < end) end = colon;
  return {begin, std::max(begin, end)};
}

// The host of a special URL is decoded and mapped to its ASCII form before libcurl reads it,
// which knows neither escapes nor non-ASCII in a host.
Result<std::string> with_ascii_host(std::string text, std::size_t scheme_len) {
  auto [begin, end] = host_span(text, scheme_len);
  if (begin == end) return text;
  std::string_view host(text.data() + begin, end - begin);
  std::string ascii = domain_to_ascii(percent_decode(host, false));
  if (!host_allowed(ascii)) return url_error("invalid host: " + std::string(host));
  return text.replace(begin, end - begin, ascii);
}

// The host of another scheme is kept as written, but libcurl decodes its escapes (and then reads
// digits as an IPv4 address), so that what it wrote would read back as another host: refused.
Status check_opaque_host(std::string_view text, std::size_t scheme_len) {
  auto [begin, end] = host_span(text, scheme_len);
  std::string_view host = text.substr(begin, end - begin);
  if (host.find('%') != std::string_view::npos) return url_error("invalid host: " + std::string(host));
  return {};
}

Result<Url> from_handle(CURLU* h) {
  Url url;
  url.scheme = util::ascii_lower(get_part(h, CURLUPART_SCHEME).value_or(""));
  url.user = escape_extra(get_part(h, CURLUPART_USER).value_or(""), "/:;=@[\\]^|{}`");
  url.password = escape_extra(get_part(h, CURLUPART_PASSWORD).value_or(""), "/:;=@[\\]^|{}`");
  url.host = util::ascii_lower(get_part(h, CURLUPART_HOST).value_or(""));
  bool special = is_special(url.scheme);
  if (special && url.scheme != "file" && !host_allowed(url.host)) {
    return url_error("invalid host: " + url.host);
  }
  if (auto port = get_part(h, CURLUPART_PORT)) {
    if (std::to_string(default_port(url.scheme)) != *port) url.port = *port;
  }
  std::string path = get_part(h, CURLUPART_PATH).value_or("");
  url.path = escape_extra(special ? resolve_dots(path) : path, "`{}");
  // libcurl refuses a drive letter in a file URL off Windows, but only as written: one followed
  // by "?" or "#", or left by resolving "..", would serialise to an address it then refuses.
  if (url.scheme == "file" && starts_with_drive_letter(url.path)) {
    return url_error(CURLUE_BAD_FILE_URL);
  }
  if (auto query = get_part(h, CURLUPART_QUERY)) {
    url.has_query = true;
    url.query = special ? escape_extra(*query, "'") : *query;
  }
  if (auto fragment = get_part(h, CURLUPART_FRAGMENT)) {
    url.has_fragment = true;
    url.fragment = escape_extra(*fragment, "`");
  }
  return url;
}

// A URL of a non-special scheme without an authority ("data:image/png;base64,...",
// "mailto:x"): no host, the path as written (dot segments resolved only when it starts with "/"),
// controls and non-ASCII escaped; libcurl's parser only knows URLs with an authority.
Url without_authority(std::string_view text, std::size_t scheme_len) {
  Url url;
  url.scheme = std::string(text.substr(0, scheme_len));
  std::string_view rest = text.substr(scheme_len + 1);
  auto escape = [](std::string_view part, std::string_view extra) {
    std::string out;
    for (char ch : part) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c >= 0x7f || extra.find(ch) != std::string_view::npos) append_percent_escape(out, c);
      else out += ch;
    }
    return out;
  };
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.has_fragment = true;
    url.fragment = escape(rest.substr(hash + 1), " \"<>`");
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.has_query = true;
    url.query = escape(rest.substr(question + 1), " \"#<>");
    rest = rest.substr(0, question);
  }
  url.path = rest.starts_with('/') ? escape(resolve_dots(rest), " \"#<>?`{}") : escape(rest, "");
  return url;
}

constexpr unsigned kCurluFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

}  // namespace

std::string Url::href() const {
  std::string out = scheme + ":";
  if (!host.empty() || is_special(scheme)) {
    out += "//";
    if (!user.empty() || !password.empty()) {
      out += user;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (!port.empty()) out += ":" + port;
  } else if (path.starts_with("//")) {
    out += "/.";  // without it, the path would read back as an authority
  }
  out += path;
  if (has_query) out += "?" + query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (!port.empty()) out += ":" + port;
  return out;
}

int Url::effective_port() const {
  if (!port.empty()) return std::stoi(port);
  return default_port(scheme);
}

Result<Url> parse_url(std::string_view input) {
  std::string text = strip_input(input);
  std::size_t scheme_len = scheme_length(text);
  if (scheme_len == 0) return url_error("relative URL without a base");
  for (std::size_t i = 0; i < scheme_len; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  std::string scheme = text.substr(0, scheme_len);
  bool special = is_special(scheme);
  if (!special && text.compare(scheme_len + 1, 2, "//") != 0) return without_authority(text, scheme_len);
  // An empty authority ("foo:///x"): libcurl would take what follows as the host.
  if (!special && text.compare(scheme_len + 1, 3, "///") == 0) {
    return without_authority(text.erase(scheme_len + 1, 2), scheme_len);
  }
  std::string prepared = prepare(text, special);
  if (special && scheme != "file") {
    PELLUX_TRY(prepared, with_ascii_host(with_authority_slashes(prepared, scheme_len), scheme_len));
  } else if (!special) {
    PELLUX_CHECK(check_opaque_host(prepared, scheme_len));
  }
  CurluHandle h(curl_url());
  if (!h) return url_error(CURLUE_OUT_OF_MEMORY);
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, prepared.c_str(), kCurluFlags)) {
    return url_error(rc);
  }
  return from_handle(h.get());
}

Result<Url> parse_url(std::string_view input, const Url& base) {
  std::string text = strip_input(input);
  if (scheme_length(text) > 0) return parse_url(text);
  // A scheme-relative reference names its own host: read whole under the base's scheme.
  if (is_special(base.scheme) && text.size() >= 2 && (text[0] == '/' || text[0] == '\\') &&
      (text[1] == '/' || text[1] == '\\')) {
    return parse_url(base.scheme + ":" + text);
  }
  CurluHandle h(curl_url());
  if (!h) return url_error(CURLUE_OUT_OF_MEMORY);
  std::string base_href = base.href();
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, base_href.c_str(), kCurluFlags)) {
    return url_error(rc);
  }
  std::string prepared = prepare(text, is_special(base.scheme));
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, prepared.c_str(), kCurluFlags)) {
    return url_error(rc);
  }
  std::optional<std::string> joined = get_part(h.get(), CURLUPART_URL);
  if (!joined) return url_error(CURLUE_MALFORMED_INPUT);
  return parse_url(*joined);
}

Result<std::string> normalize_url(std::string_view input) {
  PELLUX_TRY(Url url, parse_url(input));
  return url.href();
}

bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

}  // namespace pellux::net
