#pragma once
// Percent-encoding pieces shared by the form codec and the URL adapter.
#include <string>
#include <string_view>

namespace pellux::net {

// The value of one hexadecimal digit, or -1.
int hex_digit(char c);
// Appends "%XX" with upper-case digits.
void append_percent_escape(std::string& out, unsigned char byte);
// Decodes every well-formed "%XX"; a malformed escape stays as written. With `plus_as_blank`,
// "+" reads as a blank (form bodies and queries).
std::string percent_decode(std::string_view text, bool plus_as_blank);

}  // namespace pellux::net
