#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) and the data URLs built from it.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace pellux::util {

std::string base64_encode(std::string_view bytes);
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

}  // namespace pellux::util
