#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) and the data URLs built from it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

std::string base64_encode(std::string_view bytes);
// Appends the Base64 of `bytes` to `out`. Pieces whose sizes are multiples of 3 bytes, appended one
// after the other, give the Base64 of the whole (padding only ever closes the last piece).
void append_base64(std::string& out, std::string_view bytes);
// The URL-safe alphabet ("-" and "_") without "=" padding (RFC 4648, section 5).
std::string base64url_encode_nopad(std::string_view bytes);

// Strict and canonical: padding required, no white space, unused bits zero. The error text names
// the first fault found.
Result<std::string> base64_decode(std::string_view text);
// The same rules, decoding straight into `out` (key material kept in a wiping buffer, never in a
// string); answers the number of bytes written. More bytes than `out` holds is a failure.
Result<std::size_t> base64_decode(std::string_view text, std::span<unsigned char> out);

// "data:<mime>;base64,<Base64 of bytes>"
std::string data_url(std::string_view mime, std::string_view bytes);
// The length of data_url(mime, bytes) for `bytes` bytes.
constexpr std::uint64_t data_url_size(std::string_view mime, std::uint64_t bytes) {
  return std::string_view("data:;base64,").size() + mime.size() + (bytes + 2) / 3 * 4;
}

}  // namespace pellux::util
