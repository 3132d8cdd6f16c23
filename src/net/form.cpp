/*
 * Turns name/value pairs into an application/x-www-form-urlencoded body and splits one back.
 * form_encode joins the pairs with "&" and "=", passing each side through form_encode_component.
 * form_decode hands each side to percent_decode, with "+" read as a blank.
 */
#include "net/form.hpp"

#include "net/percent.hpp"

namespace pellux::net {

namespace {

bool form_keeps(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string form_encode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are read unsigned and escaped one at a time, so a two-byte UTF-8 character such as "é"
  // becomes two %XX escapes.
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '+';
    } else if (form_keeps(c)) {
      out += static_cast<char>(c);
    } else {
      append_percent_escape(out, c);
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += form_encode_component(name);
    out += '=';
    out += form_encode_component(value);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    // With no "&" left, the rest is the last piece, and emptying `text` ends the loop.
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // "a=1&&b=2" gives two pairs: the empty piece between the ampersands is skipped, not read as a
    // nameless field.
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    // A piece without "=" gives its name with an empty value.
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    out.emplace_back(percent_decode(name, true), percent_decode(value, true));
  }
  return out;
}

}  // namespace pellux::net
