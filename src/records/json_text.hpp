#pragma once
// The JSON tokenizer and writer under every record reader and writer. Texts and positions of the
// reader's failures are the ones players see in the launcher's messages, so they are kept exact:
// a failure carries " at line L column C", where C counts the bytes read on that line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace pellux::records::detail {

// A reader failure. Line 0 means "no position yet": the enclosing text reader stamps the place
// where it notices the failure, as the position rule asks.
struct DeError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  bool positioned() const { return line != 0; }
  std::string text() const;
};

inline constexpr std::string_view kEofValue = "EOF while parsing a value";

// Failure texts shared by both readers.
[[noreturn]] void throw_message(std::string message);
[[noreturn]] void throw_invalid_type(std::string_view unexpected, std::string_view expected);
[[noreturn]] void throw_invalid_value(std::string_view unexpected, std::string_view expected);
[[noreturn]] void throw_invalid_length(std::size_t length, std::string_view expected);
[[noreturn]] void throw_missing_field(std::string_view key);
[[noreturn]] void throw_duplicate_field(std::string_view key);
[[noreturn]] void throw_unknown_variant(std::string_view name, std::string_view expected);

// Descriptions of the value read: "integer `5`", "floating point `1.5`", "string \"x\"", ...
std::string describe_unsigned(std::uint64_t value);
std::string describe_signed(std::int64_t value);
std::string describe_float(double value);
std::string describe_string(std::string_view value);
std::string describe_tree(const nlohmann::json& value);

// Decimal text of a float as the writers put it ("1.0", "0.25", "1e300").
std::string float_text(double value);

// A number as read. Integers beyond 64 bits and floats beyond a double are kept as written:
// skipping them (under a key no record defines) must not fail, only reading them into a field.
struct Number {
  enum class Kind {
    Unsigned,
    Signed,
    Float,
    WideInteger,  // above u64 or below i64: `written` holds its digits
    WideFloat,    // beyond a double: `written` holds its text
  } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string written;
  // A WideFloat has no description: reading it anywhere fails with "number out of range".
  std::string describe() const;
};

inline constexpr std::string_view kNumberOutOfRange = "number out of range";

// Integer checks shared by the text and tree readers (u64 → range of Int, or failure).
template <class Int>
Int integer_from(const Number& n, std::string_view expected) {
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(n.u);
      throw_invalid_value(describe_unsigned(n.u), expected);
    case Number::Kind::Signed:
      if constexpr (std::is_signed_v<Int>) {
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return static_cast<Int>(n.i);
      }
      throw_invalid_value(describe_signed(n.i), expected);
    case Number::Kind::WideInteger:
      throw_invalid_value(n.describe(), expected);
    case Number::Kind::WideFloat:
      throw_message(std::string(kNumberOutOfRange));
    case Number::Kind::Float:
      break;
  }
  throw_invalid_type(describe_float(n.f), expected);
}

// The number held by a tree value, or nothing when it holds no number.
std::optional<Number> tree_number(const nlohmann::json& value);
// A wide number in a tree: a binary value of this subtype holding the number's text, which the
// writers put back as written.
inline constexpr std::uint64_t kWideNumberSubtype = 0x6e756d;  // "num"
nlohmann::json wide_number_tree(std::string_view written);

// Streaming reader over one JSON text. Nesting is limited so that hostile input can never
// exhaust the stack.
class TextReader {
 public:
  static constexpr int kMaxDepth = 128;

  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips blanks (space, tab, line feed, carriage return) and shows the next byte, if any.
  std::optional<char> peek_token();
  std::optional<char> peek() const;
  void eat() { ++index_; }

  // Failure at the byte about to be read (counted) or at the bytes read so far.
  [[noreturn]] void fail_peek(std::string_view message) const;
  [[noreturn]] void fail_here(std::string_view message) const;
  void fix(DeError& error) const;
  // Runs `body`, stamping the current place on a failure that has no position yet.
  template <class F>
  auto guard(F&& body) -> decltype(body()) {
    try {
      return body();
    } catch (DeError& error) {
      fix(error);
      throw;
    }
  }

  // The value where a `expected` was wanted was something else: reads that value to describe it.
  [[noreturn]] void fail_invalid_type(std::string_view expected);

  // Scalars; the opening byte has been peeked, not taken.
  std::string read_string();  // at '"'
  bool read_bool();           // at 't' or 'f'
  void read_null();           // at 'n'
  Number read_number();       // at '-' or a digit

  // Containers. `first` starts true for each container.
  void enter();  // counts one nesting level (before taking '[' or '{')
  void leave();
  bool next_key(bool& first, std::string& key);  // false at the closing brace (not taken)
  void object_colon();
  bool next_element(bool& first);                // false at the closing bracket (not taken)
  void end_map();
  void end_seq();
  // At the peeked '{' (map) or '[': enters and opens the container, runs `body` over its items,
  // and closes it the way failures need.
  template <class F>
  auto in_container(bool map, F&& body) -> decltype(body()) {
    enter();
    eat();
    std::optional<decltype(body())> out;
    try {
      out.emplace(body());
    } catch (DeError& error) {
      leave();
      if (!error.positioned()) {
        try {
          map ? end_map() : end_seq();
        } catch (DeError&) {
        }
        fix(error);
      }
      throw;
    }
    leave();
    map ? end_map() : end_seq();
    return std::move(*out);
  }

  // Any value: skipped (unknown keys) or built as a tree (last repeated key wins).
  void skip_value();
  nlohmann::json read_value();

  // Only blanks may follow a whole document.
  void end_document();

 private:
  // Start of a container's next item: false at `close` (not taken), else past its `,` if any.
  bool next_item(bool& first, char close, std::string_view eof, std::string_view expected);
  std::string parse_string_body(bool check);
  void parse_ident(std::string_view rest);
  void parse_escape(std::string& out, bool check);
  std::uint16_t hex_escape();
  // The low half of a surrogate pair as the next escape, without taking it.
  std::optional<std::uint16_t> low_surrogate_next() const;
  void any_value(nlohmann::json* out);
  std::size_t line_col(std::size_t index, std::size_t* column) const;

  std::string_view text_;
  std::size_t index_ = 0;
  int depth_ = 0;
};

// Builds JSON text; compact (no blank anywhere) or pretty (two-space indent, no final line feed).
class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void begin_object();
  void key(std::string_view name, bool first);
  void end_object(bool empty);
  void begin_array();
  void element(bool first);
  void end_array(bool empty);
  void string(std::string_view text);
  void raw(std::string_view text) { out_.append(text); }
  // Any depth: never recurses.
  void tree(const nlohmann::json& value);

  std::string take() { return std::move(out_); }

 private:
  void newline_indent();
  void scalar(const nlohmann::json& value);

  std::string out_;
  bool pretty_;
  int level_ = 0;
};

void append_json_string(std::string& out, std::string_view text);

}  // namespace pellux::records::detail
