#pragma once
// The URL standard's application/x-www-form-urlencoded serializer and parser (used for OAuth
// queries and token forms): a blank becomes "+", ASCII letters, digits and "*-._" stay, every other
// byte becomes %XX with upper-case hex digits.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux::net {

std::string form_encode_component(std::string_view text);
// name=value pairs joined by "&", each side encoded.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);
// Splits on "&", drops empty pieces, splits each at the first "=", reads "+" as a blank and
// percent-decodes (a malformed escape stays as written). Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text);

}  // namespace pellux::net
