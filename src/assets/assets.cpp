/*
 * Answers application-scheme requests from the embedded table. The path loses its query, fragment
 * and one trailing slash and is percent-decoded. Candidate routes are then tried in order by
 * binary search over the sorted routes. The hit's brotli stream is decoded to its recorded size,
 * and the content type comes from the body's signature, then the requested extension.
 */
#include "assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "assets/asset_table.hpp"
#include "util/unicode.hpp"

namespace pellux::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check on i + 2 makes sure two characters follow the "%", so a "%4" at the end is copied
    // as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For example, "%2F" gives 2 * 16 + 15 = 47, which is "/".
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The HTML patterns of the WHATWG MIME sniffing rules, each followed by a space or ">".
bool looks_like_html(std::string_view body) {
  static constexpr std::array<std::string_view, 17> kPatterns = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  std::size_t start = body.find_first_not_of("\t\n\f\r ");
  if (start == std::string_view::npos) return false;
  body.remove_prefix(start);
  for (std::string_view pattern : kPatterns) {
    // The body must be longer than the pattern, so that the character after the pattern can be
    // read.
    if (body.size() <= pattern.size()) continue;
    bool same = std::equal(pattern.begin(), pattern.end(), body.begin(), [](char p, char b) {
      // The body is uppercased against uppercase patterns, so "<html>" and "<HTML>" both match.
      return p == std::toupper(static_cast<unsigned char>(b));
    });
    char next = body[pattern.size()];
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}


}  // namespace

const AssetRoute* find_route(const AssetTable& table, std::string_view route) {
  // lower_bound needs the routes sorted by byte order, which is the order string_view's operator<
  // compares in.
  auto it = std::lower_bound(table.routes.begin(), table.routes.end(), route,
                             [](const AssetRoute& entry, std::string_view key) { return entry.route < key; });
  if (it == table.routes.end() || it->route != route) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const AssetStream& stream) {
  std::string out(stream.size, '\0');
  // decoded is in and out: the buffer's size goes in, and the bytes written come back.
  std::size_t decoded = out.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      stream.compressed_size, stream.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != stream.size) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view requested_path, std::string_view served_route,
                             std::string_view body) {
  // SVG is text: a file beginning with "<!--" would otherwise be sniffed as HTML.
  if (!served_route.ends_with(".svg")) {
    if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (body.starts_with(std::string_view("\x00\x01\x00\x00\x00", 5))) return "application/font-sfnt";
    if (body.starts_with("wOFF") || body.starts_with("wOF2")) return "application/font-woff";
    if (looks_like_html(body)) return "text/html";
  }
  // With no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = requested_path.substr(requested_path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string_view::npos ? std::string() : util::ascii_lower(name.substr(dot));
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".json") return "application/json";
  if (extension == ".svg") return "image/svg+xml";
  return "text/html";
}

std::optional<Asset> lookup_in(const AssetTable& table, std::string_view path_with_query) {
  std::string_view raw = path_with_query.substr(0, path_with_query.find_first_of("?#"));
  // For example, "/settings/?tab=a" becomes "/settings".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const std::string route = "/" + path;
  const AssetRoute* hit = nullptr;
  // "/about" tries "/about", "/about.html", "/about/index.html", then falls back to "/index.html".
  for (const std::string& candidate : {route, route + ".html", route + "/index.html", std::string("/index.html")}) {
    hit = find_route(table, candidate);
    if (hit) break;
  }
  if (!hit || hit->stream >= table.streams.size()) return std::nullopt;

  std::optional<std::string> body = decompress(table.streams[hit->stream]);
  if (!body) return std::nullopt;
  // A missing "/x.js" served as index.html is still typed text/html, because its body's "<!doctype
  // html>" is sniffed first.
  std::string content_type = content_type_for(path, hit->route, *body);
  return Asset{std::move(*body), std::move(content_type)};
}

std::optional<Asset> lookup(std::string_view path_with_query) {
  return lookup_in(embedded_asset_table(), path_with_query);
}

}  // namespace pellux::assets
