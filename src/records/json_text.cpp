/*
 * Reads and writes JSON text for the records layer, and builds the texts its failures carry.
 * TextReader walks the document by an index into the text: callers peek at the next token, then
 * take a value, walk a list or map with next_element or next_key, and close it with end_seq or
 * end_map, and every failure throws a DeError given a line and column from that index. Numbers
 * come back as a Number kind, and integers beyond 64 bits or floats beyond double range keep their
 * written digits, stored in a tree as a binary node with kWideNumberSubtype so the Writer can put
 * them back unchanged. The Writer emits compact or two-space indented output, walking trees
 * without recursion, and sends every string through append_json_string.
 */
#include "records/json_text.hpp"

#include <locale.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "util/text_helpers.hpp"
#include "util/unicode.hpp"

namespace pellux::records::detail {

namespace {

constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kExpectedValue = "expected value";
// U+FFFD, which stands for an unpaired surrogate escape when a string is read.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, so callers test for a negative value rather than a
// separate flag.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The append macro does no checking; callers only pass values outside the surrogate range, or a
// joined pair of at most 0x10FFFF, so one to four bytes are written.
void push_utf8(std::string& out, std::uint32_t cp) {
  char buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(cp));
  out.append(buf, static_cast<std::size_t>(n));
}

// read_number has already checked the token's grammar; the copy adds the terminating NUL that a
// string_view does not promise.
double parse_double(std::string_view token) {
  // The process locale may use a decimal comma (GTK sets it from the environment).
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::string copy(token);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// Built with no position; TextReader::fix or fail_here adds one when positioned() reports none.
DeError make_error(std::string message) { return DeError{std::move(message), 0, 0}; }

// How much of a value from the input a failure text quotes, as of a reply's text: a document or a
// reply with a huge value gives an error of bounded size, cut with "…".
constexpr std::size_t kQuotedLimit = 64 * 1024;

// For example ("null", "a string") gives "invalid type: null, expected a string".
std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return "invalid type: " + std::string(unexpected) + ", expected " + std::string(expected);
}

}  // namespace

// ---- failure texts -----------------------------------------------------------------------------

std::string DeError::text() const {
  if (!positioned()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Throws without a position; reader code adds it through fix.
void throw_message(std::string message) { throw make_error(std::move(message)); }

void throw_invalid_type(std::string_view unexpected, std::string_view expected) {
  throw_message(invalid_type_text(unexpected, expected));
}

void throw_invalid_value(std::string_view unexpected, std::string_view expected) {
  throw_message("invalid value: " + std::string(unexpected) + ", expected " + std::string(expected));
}

void throw_invalid_length(std::size_t length, std::string_view expected) {
  throw_message("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

void throw_missing_field(std::string_view key) { throw_message("missing field `" + std::string(key) + "`"); }

void throw_duplicate_field(std::string_view key) {
  throw_message("duplicate field `" + std::string(key) + "`");
}

void throw_unknown_variant(std::string_view name, std::string_view expected) {
  // The variant name comes from the input, so it is cut to kQuotedLimit like describe_string's
  // value.
  throw_message("unknown variant `" + util::utf8_lossy_cut(name, kQuotedLimit) + "`, expected " + std::string(expected));
}

std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_float(double value) { return "floating point `" + float_text(value) + "`"; }

std::string describe_string(std::string_view value) {
  // Cut first and quote second, so the bound holds in the common case without quoting the whole
  // value.
  std::string quoted = util::debug_quoted(util::utf8_lossy_cut(value, kQuotedLimit));
  // Escapes can grow what was kept: the quote itself keeps to the bound (two quotes and a "…").
  if (quoted.size() > kQuotedLimit + 5) quoted = util::utf8_lossy_cut(quoted, kQuotedLimit) + '"';
  return "string " + quoted;
}

std::string describe_tree(const nlohmann::json& value) {
  // Numbers are tested first, because a wide number is a binary node and would otherwise read as
  // "byte array".
  if (auto n = tree_number(value)) return n->describe();
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    default:
      return "null";
  }
}

// Shortest digits that read back the same; plain decimals for moderate magnitudes, else "1e300".
std::string float_text(double value) {
  // Traced: 1.5 is "1.5e+00", digits "15", point 1, so the second branch gives "1.5"; 100 is
  // "1e+02", point 3, giving "100.0"; 0.001 has point -2, giving "0.001"; 1e-6 has point -5,
  // giving "1e-6"; 1e300 has point 301, giving "1e300". Zero comes out as "0.0", and -0.0 as
  // "-0.0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string sci(buf, end);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  int exp10 = std::stoi(sci.substr(e + 1));
  const int n = static_cast<int>(digits.size());
  const int point = exp10 + 1;  // digits before the decimal point
  if (point >= n && point <= 16) return sign + digits + std::string(point - n, '0') + ".0";
  if (point > 0 && point <= 16) return sign + digits.substr(0, point) + "." + digits.substr(point);
  if (point > -5 && point <= 0) return sign + "0." + std::string(-point, '0') + digits;
  std::string mantissa = n == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return sign + mantissa + "e" + std::to_string(point - 1);
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::Unsigned: return describe_unsigned(u);
    case Kind::Signed: return describe_signed(i);
    case Kind::WideInteger: return "integer `" + written + "`";
    // A float too large for a double has nothing finite to quote, so describing it throws the
    // out-of-range error instead.
    case Kind::WideFloat: throw_message(std::string(kNumberOutOfRange));
    case Kind::Float: break;
  }
  return describe_float(f);
}

nlohmann::json wide_number_tree(std::string_view written) {
  // The bytes are the number's text exactly as read, for example "123456789012345678901234".
  return nlohmann::json::binary(std::vector<std::uint8_t>(written.begin(), written.end()), kWideNumberSubtype);
}

// A non-negative signed value becomes Unsigned, so 5 gives the same kind whether the tree stored
// it signed or unsigned. A binary node without the wide subtype is plain bytes and gives nothing.
std::optional<Number> tree_number(const nlohmann::json& value) {
  Number n;
  switch (value.type()) {
    case nlohmann::json::value_t::number_unsigned:
      n.kind = Number::Kind::Unsigned;
      n.u = value.get<std::uint64_t>();
      return n;
    case nlohmann::json::value_t::number_integer: {
      std::int64_t v = value.get<std::int64_t>();
      if (v >= 0) {
        n.kind = Number::Kind::Unsigned;
        n.u = static_cast<std::uint64_t>(v);
      } else {
        n.kind = Number::Kind::Signed;
        n.i = v;
      }
      return n;
    }
    case nlohmann::json::value_t::number_float:
      n.kind = Number::Kind::Float;
      n.f = value.get<double>();
      return n;
    case nlohmann::json::value_t::binary: {
      const auto& bytes = value.get_binary();
      if (!bytes.has_subtype() || bytes.subtype() != kWideNumberSubtype) return std::nullopt;
      n.written.assign(bytes.begin(), bytes.end());
      // Wide text with a point or exponent, such as "1e400", is a float; digits alone, as in
      // "99999999999999999999", are an integer.
      const bool is_float = n.written.find_first_of(".eE") != std::string::npos;
      n.kind = is_float ? Number::Kind::WideFloat : Number::Kind::WideInteger;
      return n;
    }
    default:
      return std::nullopt;
  }
}

// ---- text reader -------------------------------------------------------------------------------

std::size_t TextReader::line_col(std::size_t index, std::size_t* column) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  *column = index - line_start;
  return line;
}

void TextReader::fail_peek(std::string_view message) const {
  DeError error = make_error(std::string(message));
  // One past the peeked character, clamped to the text's size so running out of input points just
  // past its last byte.
  error.line = line_col(std::min(text_.size(), index_ + 1), &error.column);
  throw error;
}

void TextReader::fail_here(std::string_view message) const {
  DeError error = make_error(std::string(message));
  // Uses index_ itself, which after a consumed character is that character's 1-based column.
  fix(error);
  throw error;
}

void TextReader::fix(DeError& error) const {
  // An error that already has a position keeps it, so the innermost place wins.
  if (error.positioned()) return;
  error.line = line_col(std::min(text_.size(), index_), &error.column);
}

std::optional<char> TextReader::peek() const {
  if (index_ >= text_.size()) return std::nullopt;
  return text_[index_];
}

// Unlike peek, this moves index_ past the four JSON whitespace characters, so a later error points
// at the token itself.
std::optional<char> TextReader::peek_token() {
  while (index_ < text_.size()) {
    char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

// Expects index_ on the value's first character. Scalars are read so their text can be quoted, and
// a malformed one throws its own error first; lists and maps are named without being read.
void TextReader::fail_invalid_type(std::string_view expected) {
  auto c = peek();
  std::string unexpected;
  switch (c.value_or('\0')) {
    case 'n':
      read_null();
      unexpected = "null";
      break;
    case 't':
    case 'f':
      unexpected = read_bool() ? "boolean `true`" : "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      unexpected = read_number().describe();
      break;
    case '"':
      unexpected = describe_string(read_string());
      break;
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default:
      fail_peek(kExpectedValue);
  }
  fail_here(invalid_type_text(unexpected, expected));
}

// A short text such as "tru" fails with the end-of-value error, and a wrong letter fails with
// "expected ident".
void TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) fail_here(kEofValue);
    char c = text_[index_++];
    if (c != expected) fail_here("expected ident");
  }
}

void TextReader::read_null() {
  eat();
  parse_ident("ull");
}

bool TextReader::read_bool() {
  // Expects index_ on 't' or 'f'; any other letter takes the false branch and fails there.
  char c = text_[index_];
  eat();
  if (c == 't') {
    parse_ident("rue");
    return true;
  }
  parse_ident("alse");
  return false;
}

Number TextReader::read_number() {
  // Grammar follows JSON: a leading zero may not be followed by a digit, so "01" fails at the 1,
  // and both a fraction and an exponent need at least one digit.
  const std::size_t start = index_;
  const bool negative = text_[index_] == '-';
  if (negative) ++index_;
  if (index_ >= text_.size()) fail_here(kEofValue);
  const std::size_t digits_start = index_;
  char c = text_[index_++];
  if (c == '0') {
    if (index_ < text_.size() && is_digit(text_[index_])) fail_peek(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    fail_here(kInvalidNumber);
  }
  const std::size_t digits_end = index_;
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    std::size_t count = 0;
    while (index_ < text_.size() && is_digit(text_[index_])) {
      ++index_;
      ++count;
    }
    if (count == 0) fail_peek(index_ < text_.size() ? kInvalidNumber : kEofValue);
    is_float = true;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) fail_here(kEofValue);
    if (!is_digit(text_[index_++])) fail_here(kInvalidNumber);
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    is_float = true;
  }

  Number n;
  const std::string_view written = text_.substr(start, index_ - start);
  // Digits alone: from_chars reads the magnitude without the sign and reports out of range past
  // 2^64 - 1.
  if (!is_float) {
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text_.data() + digits_start, text_.data() + digits_end, magnitude);
    (void)ptr;
    const bool fits = ec == std::errc();
    if (fits && !negative) {
      n.kind = Number::Kind::Unsigned;
      n.u = magnitude;
      return n;
    }
    // A negative integer fits down to -2^63; that extreme is set directly because negating 2^63 as
    // a signed value would overflow.
    if (fits && magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      n.kind = Number::Kind::Signed;
      n.i = magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude);
      return n;
    }
    // Past the checks above, this catches magnitudes beyond 2^63 with a minus sign and anything
    // too long for 64 bits, such as "18446744073709551616", keeping their text.
    if (magnitude != 0 || !fits) {  // `-0` is a float
      n.kind = Number::Kind::WideInteger;
      n.written = written;
      return n;
    }
  }
  n.kind = Number::Kind::Float;
  n.f = parse_double(written);
  // A float such as "1e400" overflows to infinity, so its text is kept instead and it becomes
  // WideFloat.
  if (std::isinf(n.f)) {
    n.kind = Number::Kind::WideFloat;
    n.written = written;
  }
  return n;
}

std::uint16_t TextReader::hex_escape() {
  // On a short escape index_ is moved to the end first, so the error points at the end of the
  // text.
  if (index_ + 4 > text_.size()) {
    index_ = text_.size();
    fail_here(kEofString);
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    int v = hex_value(text_[index_++]);
    if (v < 0) fail_here("invalid escape");
    n = static_cast<std::uint16_t>((n << 4) | v);
  }
  return n;
}

void TextReader::parse_escape(std::string& out, bool check) {
  if (index_ >= text_.size()) fail_here(kEofString);
  char c = text_[index_++];
  switch (c) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: fail_here("invalid escape");
  }
  std::uint16_t n = hex_escape();
  // A skipped string only needs its four digits consumed: pairing a surrogate here would take
  // the next escape (`\"`, `\\`) apart and end the string in the wrong place.
  if (!check) return;
  if (n < 0xD800 || n > 0xDFFF) {
    push_utf8(out, n);
    return;
  }
  if (n <= 0xDBFF) {
    if (auto low = low_surrogate_next()) {
      index_ += 6;
      push_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (*low - 0xDC00)));
      return;
    }
  }
  // Half a pair (a text cut inside a character by UTF-16 units) stands for what it cannot hold,
  // as the writers write invalid bytes; whatever follows is read on its own.
  push_utf8(out, kReplacementCharacter);
}

std::optional<std::uint16_t> TextReader::low_surrogate_next() const {
  if (index_ + 6 > text_.size() || text_[index_] != '\\' || text_[index_ + 1] != 'u') return std::nullopt;
  std::uint16_t n = 0;
  for (std::size_t k = index_ + 2; k < index_ + 6; ++k) {
    int v = hex_value(text_[k]);
    if (v < 0) return std::nullopt;
    n = static_cast<std::uint16_t>((n << 4) | v);
  }
  if (n < 0xDC00 || n > 0xDFFF) return std::nullopt;
  return n;
}

std::string TextReader::parse_string_body(bool check) {
  std::string out;
  while (true) {
    std::size_t i = index_;
    // Runs of plain bytes are copied in one append; the scan stops at a quote, a backslash or a
    // byte below 0x20.
    while (i < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    out.append(text_.substr(index_, i - index_));
    index_ = i;
    if (index_ >= text_.size()) fail_here(kEofString);
    char c = text_[index_++];
    if (c == '"') {
      // Validity is checked once, on the decoded text: escapes always add valid UTF-8, so a
      // failure comes from raw bytes in the input.
      if (check && !util::is_valid_utf8(out)) fail_here("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      parse_escape(out, check);
    } else {
      fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }
}

std::string TextReader::read_string() {
  eat();
  return parse_string_body(true);
}

void TextReader::enter() {
  // Counted before descending, so at most kMaxDepth - 1 containers can be open at once.
  if (depth_ + 1 >= kMaxDepth) fail_peek("recursion limit exceeded");
  ++depth_;
}

void TextReader::leave() { --depth_; }

// The close character ends the walk without being consumed, so end_map or end_seq takes it. Every
// item after the first needs a comma: "[1 2]" fails at the 2 with "expected `,` or `]`".
bool TextReader::next_item(bool& first, char close, std::string_view eof, std::string_view expected) {
  auto c = peek_token();
  if (!c) fail_peek(eof);
  if (*c == close) return false;
  if (*c == ',' && !first) {
    eat();
  } else if (first) {
    first = false;
  } else {
    fail_peek(expected);
  }
  return true;
}

bool TextReader::next_key(bool& first, std::string& key) {
  if (!next_item(first, '}', kEofObject, "expected `,` or `}`")) return false;
  auto c = peek_token();
  if (!c) fail_peek(kEofValue);
  if (*c == '"') {
    key = read_string();
    return true;
  }
  // A close right after a comma, as in {"a":1,}, is reported as a trailing comma.
  if (*c == '}') fail_peek("trailing comma");
  fail_peek("key must be a string");
}

void TextReader::object_colon() {
  auto c = peek_token();
  if (!c) fail_peek(kEofObject);
  if (*c != ':') fail_peek("expected `:`");
  eat();
}

bool TextReader::next_element(bool& first) {
  if (!next_item(first, ']', kEofList, "expected `,` or `]`")) return false;
  auto c = peek_token();
  if (!c) fail_peek(kEofValue);
  if (*c == ']') fail_peek("trailing comma");
  return true;
}

// A fixed-length read calls this and end_seq where the text should close; if items remain,
// "[1,2,3]" read as two fields gives "trailing characters", and "[1,2,]" gives "trailing comma".
void TextReader::end_map() {
  auto c = peek_token();
  if (!c) fail_peek(kEofObject);
  if (*c == '}') {
    eat();
    return;
  }
  fail_peek(*c == ',' ? "trailing comma" : "trailing characters");
}

void TextReader::end_seq() {
  auto c = peek_token();
  if (!c) fail_peek(kEofList);
  if (*c == ']') {
    eat();
    return;
  }
  if (*c == ',') {
    eat();
    auto d = peek_token();
    fail_peek(d && *d == ']' ? "trailing comma" : "trailing characters");
  }
  fail_peek("trailing characters");
}

void TextReader::end_document() {
  // Anything but whitespace after the top value fails.
  if (peek_token()) fail_peek("trailing characters");
}

// A null out only checks and skips: nothing is built, and strings skip the UTF-8 check and
// surrogate joining.
void TextReader::any_value(nlohmann::json* out) {
  auto c = peek_token();
  if (!c) fail_peek(kEofValue);
  switch (*c) {
    case 'n':
      read_null();
      if (out) *out = nullptr;
      return;
    case 't':
    case 'f': {
      bool b = read_bool();
      if (out) *out = b;
      return;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n = read_number();
      if (out) {
        switch (n.kind) {
          case Number::Kind::Unsigned: *out = n.u; break;
          case Number::Kind::Signed: *out = n.i; break;
          case Number::Kind::Float: *out = n.f; break;
          case Number::Kind::WideInteger:
          case Number::Kind::WideFloat: *out = wide_number_tree(n.written); break;
        }
      }
      return;
    }
    case '"': {
      eat();
      std::string s = parse_string_body(out != nullptr);
      if (out) *out = std::move(s);
      return;
    }
    case '[': {
      if (out) *out = nlohmann::json::array();
      in_container(false, [&] {
        bool first = true;
        while (next_element(first)) {
          if (out) {
            nlohmann::json item;
            any_value(&item);
            out->push_back(std::move(item));
          } else {
            any_value(nullptr);
          }
        }
        return true;
      });
      return;
    }
    case '{': {
      if (out) *out = nlohmann::json::object();
      in_container(true, [&] {
        bool first = true;
        std::string key;
        while (next_key(first, key)) {
          object_colon();
          if (out) {
            nlohmann::json item;
            any_value(&item);
            (*out)[key] = std::move(item);
          } else {
            any_value(nullptr);
          }
        }
        return true;
      });
      return;
    }
    default:
      fail_peek(kExpectedValue);
  }
}

void TextReader::skip_value() { any_value(nullptr); }

nlohmann::json TextReader::read_value() {
  nlohmann::json out;
  any_value(&out);
  return out;
}

// ---- writer ------------------------------------------------------------------------------------

// Every answer, event and file leaves through here: invalid bytes become U+FFFD, so no reader
// (the page's JSON.parse, our own reader) ever gets text that is not UTF-8. Valid runs are
// appended as they stand, so valid text costs no copy beyond the one written.
void append_json_string(std::string& out, std::string_view text) {
  // run marks the first byte not yet copied. Valid multibyte sequences stay inside the run, while
  // an invalid one flushes the run, adds the three bytes of U+FFFD and restarts the run past the
  // bytes step.length covers.
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      util::Utf8Step step = util::utf8_step(text, i);
      if (step.value < 0) {
        out.append(text.substr(run, i - run));
        out += "\xEF\xBF\xBD";
        run = i + step.length;
      }
      i += step.length - 1;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void Writer::newline_indent() {
  out_.push_back('\n');
  // Two spaces for each open level.
  out_.append(static_cast<std::size_t>(level_) * 2, ' ');
}

void Writer::begin_object() {
  out_.push_back('{');
  ++level_;
}

void Writer::key(std::string_view name, bool first) {
  if (!first) out_.push_back(',');
  if (pretty_) newline_indent();
  append_json_string(out_, name);
  out_.append(pretty_ ? ": " : ":");
}

void Writer::end_object(bool empty) {
  // The level drops before the newline, so the closing bracket lines up with the line that opened
  // it; an empty container stays as "{}" on one line.
  --level_;
  if (pretty_ && !empty) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  out_.push_back('[');
  ++level_;
}

void Writer::element(bool first) {
  if (!first) out_.push_back(',');
  if (pretty_) newline_indent();
}

void Writer::end_array(bool empty) {
  --level_;
  if (pretty_ && !empty) newline_indent();
  out_.push_back(']');
}

void Writer::string(std::string_view text) { append_json_string(out_, text); }

// JSON has no NaN or infinity, so a non-finite float is written as null, as are a binary node that
// is not a wide number, null itself, and any other type.
void Writer::scalar(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::boolean:
      raw(value.get<bool>() ? "true" : "false");
      return;
    case T::number_unsigned:
      raw(std::to_string(value.get<std::uint64_t>()));
      return;
    case T::number_integer:
      raw(std::to_string(value.get<std::int64_t>()));
      return;
    case T::number_float: {
      double f = value.get<double>();
      raw(std::isfinite(f) ? float_text(f) : "null");
      return;
    }
    case T::string:
      string(value.get_ref<const std::string&>());
      return;
    case T::binary: {
      auto n = tree_number(value);
      raw(n ? n->written : "null");  // a wide number, as it was written
      return;
    }
    default:
      raw("null");
  }
}

// Containers on a stack of our own, not the call stack: a tree built in code has no reader's
// nesting limit.
void Writer::tree(const nlohmann::json& root) {
  // Each open container keeps its next child and whether a separator is owed before it.
  struct Open {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
    bool first = true;
  };
  std::vector<Open> open;
  const nlohmann::json* value = &root;
  // Each turn writes any pending value, then advances the innermost container: closing it when
  // done, or writing a comma or key and taking its next child. For [1,[2]] compact this gives "[",
  // "1", ",", "[", "2", "]", "]".
  for (;;) {
    if (value != nullptr) {
      if (value->is_array() || value->is_object()) {
        value->is_array() ? begin_array() : begin_object();
        open.push_back({value, value->cbegin()});
      } else {
        scalar(*value);
      }
      value = nullptr;
    }
    if (open.empty()) return;
    Open& top = open.back();
    bool array = top.container->is_array();
    if (top.next == top.container->cend()) {
      bool empty = top.container->empty();
      open.pop_back();
      array ? end_array(empty) : end_object(empty);
      continue;
    }
    if (array) {
      element(top.first);
    } else {
      key(top.next.key(), top.first);
    }
    top.first = false;
    value = &*top.next;
    ++top.next;
  }
}

}  // namespace pellux::records::detail
