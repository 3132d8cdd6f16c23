#pragma once
// URL adapter: parses and serialises addresses the way browsers do (the WHATWG URL rules, for the
// special schemes http, https, ws, wss, ftp and file) over libcurl's URL API:
//  - leading and trailing C0 controls and blanks removed, tabs and line breaks dropped;
//  - scheme and host lower-cased; a default port dropped;
//  - "\" read as "/" before the query;
//  - dot segments ("." ".." and their %2e / %2E spellings) resolved, never climbing above "/";
//  - characters outside each part's allowed set percent-encoded with upper-case hex digits
//    (escapes already present are kept as written).
//  - a non-special scheme without "//" (data:, mailto:) keeps its path as written, without a host.
//  - the host of a special URL percent-decoded and mapped to ASCII by UTS #46 (non-transitional,
//    Bidi and joiner checks, no STD3 rules): "bücher.example" is "xn--bcher-kva.example";
//  - a path of a URL without a host that starts with "//" written after "/.", so that it does
//    not read back as a host.
// A host holding a blank or another forbidden character, or refused by UTS #46, is refused.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::net {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string user;      // percent-encoded as serialised
  std::string password;  // percent-encoded as serialised
  std::string host;      // lower case (IPv6 in brackets)
  std::string port;      // decimal digits; empty for the scheme's default
  std::string path;      // starts with "/" for the special schemes
  std::string query;     // without "?"; has_query tells "?" alone from none
  std::string fragment;  // without "#"
  bool has_query = false;
  bool has_fragment = false;

  // The serialised form (the "href").
  std::string href() const;
  // scheme://host[:port]
  std::string origin() const;
  // The port in effect (explicit, else the scheme's default; 0 when the scheme has none).
  int effective_port() const;
};

// Fails (kind Invalid) with libcurl's or our own description of what is wrong.
Result<Url> parse_url(std::string_view input);
// Resolves `input` (absolute or relative, as in a Location header) against `base`.
Result<Url> parse_url(std::string_view input, const Url& base);

// parse_url(input)->href(), or the failure.
Result<std::string> normalize_url(std::string_view input);

// True when both name the same scheme, host and port.
bool same_origin(const Url& a, const Url& b);

}  // namespace pellux::net
