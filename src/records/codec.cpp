/*
 * Bodies of codec.hpp's two non-template helpers: parsing a whole text into a tree, and quoting
 * one string.
 */
#include "records/codec.hpp"

namespace pellux::records {

Result<nlohmann::json> parse_tree(std::string_view text) {
  detail::TextReader reader(text);
  try {
    nlohmann::json value = reader.read_value();
    reader.end_document();
    return value;
  } catch (detail::DeError& error) {
    reader.fix(error);
    return fail(ErrorKind::Invalid, error.text());
  }
}

std::string json_string(std::string_view text) {
  std::string out;
  // The two extra bytes hold the surrounding quotes.
  out.reserve(text.size() + 2);
  detail::append_json_string(out, text);
  return out;
}

}  // namespace pellux::records
