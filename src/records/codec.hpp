#pragma once
// One codec for every launcher record. A record is a plain struct whose members are named as its
// JSON keys, plus a field table (`RecordDef<R>`) listing its fields in declaration order:
//
//   template <> struct RecordDef<LauncherSettings> {
//     static constexpr std::string_view name = "LauncherSettings";
//     static constexpr auto fields = std::tuple{
//         required("memoryMinMb", &LauncherSettings::memoryMinMb),
//         defaulted("sessionLogsWindow", &LauncherSettings::sessionLogsWindow, [] { return false; }),
//         optional("xuid", &AccountMeta::xuid).omittable_at_end(),   // std::optional member
//         required("Token", &Reply::token).with_alias("token"),
//     };
//   };
//
// From the table come the text reader (document order, duplicate keys refused, positions), the
// value-tree reader (byte order of keys, last repeated key wins, no position), the array form of
// both, and the compact and pretty writers. Field types: std::string, bool, u16/u32/u64, i64,
// std::optional<X>, std::vector<X>, std::map<std::string, X>, LoaderType, nlohmann::json (any
// value, kept as a tree), other records, and (text reader only) lists that take each element as
// it is read (ElementSink).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_text.hpp"
#include "util/result.hpp"

namespace pellux::records {

// What a missing key (or a missing element at the end of the array form) gives.
enum class Absent : std::uint8_t {
  Required,  // the read fails with "missing field `key`"
  Optional,  // std::optional member: holds nothing; `null` is also nothing
  Default,   // the field's default; `null` is refused like any other wrong value
};

template <class R, class T>
struct Field {
  using record_type = R;
  using value_type = T;

  std::string_view key;
  T R::*member;
  Absent absent = Absent::Required;
  T (*make_default)() = nullptr;  // Absent::Default; nullptr means T{}
  std::string_view alias = {};    // a second key for the same field
  bool omittable = false;         // may be left out at the end of the array form
  // A missing key clears or resets a stored value: the reader still takes it missing, but the
  // page's type of the argument requires it, so a caller cannot drop it by accident.
  bool page_sends = false;

  constexpr Field with_alias(std::string_view other) const {
    Field f = *this;
    f.alias = other;
    return f;
  }
  constexpr Field omittable_at_end() const {
    Field f = *this;
    f.omittable = true;
    return f;
  }
  constexpr Field sent_always_by_page() const {
    Field f = *this;
    f.page_sends = true;
    return f;
  }
  T default_value() const { return make_default ? make_default() : T{}; }
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
  return Field<R, T>{key, member, Absent::Required};
}

template <class R, class T>
constexpr Field<R, std::optional<T>> optional(std::string_view key, std::optional<T> R::*member) {
  return Field<R, std::optional<T>>{key, member, Absent::Optional};
}

template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member,
                                std::type_identity_t<T> (*make_default)() = nullptr) {
  return Field<R, T>{key, member, Absent::Default, make_default};
}

// Specialised per record: `name` (as in "struct <name>") and `fields`.
template <class R>
struct RecordDef;

template <class R>
concept Record = requires {
  { RecordDef<R>::name } -> std::convertible_to<std::string_view>;
  RecordDef<R>::fields;
};

// Reader and writer per type; see the specialisations below.
template <class T, class = void>
struct Codec;

// ---- public API --------------------------------------------------------------------------------

// Reads a whole text (only blanks may surround the value); failures end in " at line L column C".
template <class T>
Result<T> from_text(std::string_view text);
// Reads a value tree; failures carry no position.
template <class T>
Result<T> from_tree(const nlohmann::json& tree);
// Command results and event payloads: no blank anywhere.
template <class T>
std::string to_compact(const T& value);
// Files: two-space indent, nothing after the closing brace.
template <class T>
std::string to_pretty(const T& value);

// A record's codec compiled once: each record header lists its records in an X-macro and declares
// them `extern` with PELLUX_EXTERN_CODEC; the registry unit of its family instantiates them with
// PELLUX_DEFINE_CODEC. The many units that read or write a record (tests above all) then no longer
// instantiate and optimise the same codec again.
#define PELLUX_CODEC_FUNCTIONS(PREFIX, T)                                       \
  PREFIX template ::pellux::Result<T> from_text<T>(std::string_view);          \
  PREFIX template ::pellux::Result<T> from_tree<T>(const nlohmann::json&);     \
  PREFIX template std::string to_compact<T>(const T&);                         \
  PREFIX template std::string to_pretty<T>(const T&);
#define PELLUX_EXTERN_CODEC(T, NAME) PELLUX_CODEC_FUNCTIONS(extern, T)
#define PELLUX_DEFINE_CODEC(T, NAME) PELLUX_CODEC_FUNCTIONS(, T)

// Our own tokenizer: numbers keep their kind (`-0` is a float), the last repeated key wins,
// syntax failures read as the text reader's.
Result<nlohmann::json> parse_tree(std::string_view text);
// One JSON string literal with the writers' escapes (invalid UTF-8 as U+FFFD).
std::string json_string(std::string_view text);

// ---- engine ------------------------------------------------------------------------------------

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Peeks the next value's first byte; the end of the text is "EOF while parsing a value".
inline char value_start(TextReader& r) {
  auto c = r.peek_token();
  if (!c) r.fail_peek(kEofValue);
  return *c;
}

template <class Int>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
  else static_assert(sizeof(Int) == 0, "integer type without a record name");
}

template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordDef<R>::fields)>>;
}

template <class R, class F, std::size_t... I>
void for_each_field_impl(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<std::size_t, I>{}, std::get<I>(RecordDef<R>::fields)), ...);
}
template <class R, class F>
void for_each_field(F&& f) {
  for_each_field_impl<R>(f, std::make_index_sequence<field_count<R>()>{});
}

template <class R, class F, std::size_t... I>
void with_field_impl(std::size_t index, F&& f, std::index_sequence<I...>) {
  static_cast<void>(((index == I ? (f(std::get<I>(RecordDef<R>::fields)), true) : false) || ...));
}
template <class R, class F>
void with_field(std::size_t index, F&& f) {
  with_field_impl<R>(index, f, std::make_index_sequence<field_count<R>()>{});
}

// Key → field number (canonical key or alias), or -1 for a key the record does not define.
template <class R>
long match_key(std::string_view key) {
  long found = -1;
  for_each_field<R>([&](auto index, const auto& field) {
    if (found < 0 && (field.key == key || (!field.alias.empty() && field.alias == key)))
      found = static_cast<long>(index.value);
  });
  return found;
}

template <class R>
std::string struct_text() {
  return "struct " + std::string(RecordDef<R>::name);
}
template <class R>
std::string struct_len_text() {
  constexpr std::size_t n = field_count<R>();
  return struct_text<R>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// After the object's end: the first required field not seen fails; the others get their value.
template <class R>
void finish_object(R& out, const std::vector<bool>& seen) {
  for_each_field<R>([&](auto index, const auto& field) {
    if (seen[index.value]) return;
    if (field.absent == Absent::Required) throw_missing_field(field.key);
    out.*(field.member) = field.default_value();
  });
}

// A field past the end of the array form: its default, or the array is too short.
template <class R, class F>
void fill_missing_element(R& out, std::size_t index, const F& field) {
  if (field.absent != Absent::Default && !field.omittable) throw_invalid_length(index, struct_len_text<R>());
  out.*(field.member) = field.default_value();
}

template <class R>
R read_record_map(TextReader& r) {
  R out{};
  std::vector<bool> seen(field_count<R>(), false);
  bool first = true;
  std::string key;
  while (r.next_key(first, key)) {
    long index = match_key<R>(key);
    if (index < 0) {
      r.object_colon();
      r.skip_value();
      continue;
    }
    with_field<R>(static_cast<std::size_t>(index), [&](const auto& field) {
      if (seen[static_cast<std::size_t>(index)]) throw_duplicate_field(field.key);
      r.object_colon();
      using T = typename std::remove_cvref_t<decltype(field)>::value_type;
      out.*(field.member) = Codec<T>::read(r);
    });
    seen[static_cast<std::size_t>(index)] = true;
  }
  finish_object(out, seen);
  return out;
}

template <class R>
R read_record_seq(TextReader& r) {
  R out{};
  bool first = true;
  bool ended = false;
  for_each_field<R>([&](auto index, const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::value_type;
    if (!ended && r.next_element(first)) {
      out.*(field.member) = Codec<T>::read(r);
      return;
    }
    ended = true;
    fill_missing_element(out, index.value, field);
  });
  return out;
}

template <class R>
R read_record_text(TextReader& r) {
  char c = value_start(r);
  return r.guard([&]() -> R {
    if (c == '{') return r.in_container(true, [&] { return read_record_map<R>(r); });
    if (c == '[') return r.in_container(false, [&] { return read_record_seq<R>(r); });
    r.fail_invalid_type(struct_text<R>());
  });
}

template <class R>
R read_record_tree(const nlohmann::json& v) {
  R out{};
  if (v.is_object()) {
    std::vector<bool> seen(field_count<R>(), false);
    for (auto it = v.begin(); it != v.end(); ++it) {
      long index = match_key<R>(it.key());
      if (index < 0) continue;
      with_field<R>(static_cast<std::size_t>(index), [&](const auto& field) {
        if (seen[static_cast<std::size_t>(index)]) throw_duplicate_field(field.key);
        using T = typename std::remove_cvref_t<decltype(field)>::value_type;
        out.*(field.member) = Codec<T>::read(it.value());
      });
      seen[static_cast<std::size_t>(index)] = true;
    }
    finish_object(out, seen);
    return out;
  }
  if (v.is_array()) {
    std::size_t next = 0;
    for_each_field<R>([&](auto index, const auto& field) {
      using T = typename std::remove_cvref_t<decltype(field)>::value_type;
      if (next < v.size()) {
        out.*(field.member) = Codec<T>::read(v[next++]);
        return;
      }
      fill_missing_element(out, index.value, field);
    });
    if (next < v.size()) throw_invalid_length(v.size(), "fewer elements in array");
    return out;
  }
  throw_invalid_type(describe_tree(v), struct_text<R>());
}

template <class R>
void write_record(const R& value, Writer& w) {
  w.begin_object();
  for_each_field<R>([&](auto index, const auto& field) {
    w.key(field.key, index.value == 0);
    using T = typename std::remove_cvref_t<decltype(field)>::value_type;
    Codec<T>::write(value.*(field.member), w);
  });
  w.end_object(field_count<R>() == 0);
}

}  // namespace detail

// ---- codecs per type ---------------------------------------------------------------------------

template <>
struct Codec<std::string> {
  static std::string read(detail::TextReader& r) {
    char c = detail::value_start(r);
    return r.guard([&]() -> std::string {
      if (c == '"') return r.read_string();
      r.fail_invalid_type("a string");
    });
  }
  static std::string read(const nlohmann::json& v) {
    if (v.is_string()) return v.get_ref<const std::string&>();
    detail::throw_invalid_type(detail::describe_tree(v), "a string");
  }
  static void write(const std::string& value, detail::Writer& w) { w.string(value); }
};

template <>
struct Codec<bool> {
  static bool read(detail::TextReader& r) {
    char c = detail::value_start(r);
    return r.guard([&]() -> bool {
      if (c == 't' || c == 'f') return r.read_bool();
      r.fail_invalid_type("a boolean");
    });
  }
  static bool read(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    detail::throw_invalid_type(detail::describe_tree(v), "a boolean");
  }
  static void write(bool value, detail::Writer& w) { w.raw(value ? "true" : "false"); }
};

template <class Int>
struct Codec<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>> {
  static constexpr std::string_view kName = detail::int_name<Int>();

  static Int read(detail::TextReader& r) {
    char c = detail::value_start(r);
    return r.guard([&]() -> Int {
      if (c == '-' || (c >= '0' && c <= '9')) return detail::integer_from<Int>(r.read_number(), kName);
      r.fail_invalid_type(kName);
    });
  }
  static Int read(const nlohmann::json& v) {
    if (auto n = detail::tree_number(v)) return detail::integer_from<Int>(*n, kName);
    detail::throw_invalid_type(detail::describe_tree(v), kName);
  }
  static void write(Int value, detail::Writer& w) { w.raw(std::to_string(value)); }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<T> read(detail::TextReader& r) {
    auto c = r.peek_token();
    if (c && *c == 'n') {
      r.read_null();
      return std::nullopt;
    }
    return Codec<T>::read(r);
  }
  static std::optional<T> read(const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    return Codec<T>::read(v);
  }
  static void write(const std::optional<T>& value, detail::Writer& w) {
    if (value) {
      Codec<T>::write(*value, w);
    } else {
      w.raw("null");
    }
  }
};

namespace detail {
// A sequence's elements in order, each given to `take` as soon as it is read.
template <class T, class Take>
void read_elements(TextReader& r, Take&& take) {
  char c = value_start(r);
  r.guard([&] {
    if (c != '[') r.fail_invalid_type("a sequence");
    return r.in_container(false, [&] {
      bool first = true;
      while (r.next_element(first)) take(Codec<T>::read(r));
      return true;
    });
  });
}
}  // namespace detail

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(detail::TextReader& r) {
    std::vector<T> out;
    detail::read_elements<T>(r, [&out](T&& item) { out.push_back(std::move(item)); });
    return out;
  }
  static std::vector<T> read(const nlohmann::json& v) {
    if (!v.is_array()) detail::throw_invalid_type(detail::describe_tree(v), "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(Codec<T>::read(item));
    return out;
  }
  static void write(const std::vector<T>& value, detail::Writer& w) {
    w.begin_array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      w.element(i == 0);
      Codec<T>::write(value[i], w);
    }
    w.end_array(value.empty());
  }
};

// A list that takes its elements one at a time as they are read and keeps what it wants of them
// (a fold by key, say), so that a long list costs what is kept rather than what was written. Read
// from text only, with the texts of a std::vector of its elements.
template <class L>
concept ElementSink = requires(L& list, typename L::element_type item) { list.add(std::move(item)); };

template <class L>
struct Codec<L, std::enable_if_t<ElementSink<L>>> {
  using T = typename L::element_type;
  static L read(detail::TextReader& r) {
    L out;
    detail::read_elements<T>(r, [&out](T&& item) { out.add(std::move(item)); });
    return out;
  }
};

// Maps of text keys: a repeated key keeps its last value in both readers.
template <class T, class C, class A>
struct Codec<std::map<std::string, T, C, A>> {
  using Map = std::map<std::string, T, C, A>;
  static Map read(detail::TextReader& r) {
    char c = detail::value_start(r);
    return r.guard([&]() -> Map {
      if (c != '{') r.fail_invalid_type("a map");
      return r.in_container(true, [&] {
        Map out;
        bool first = true;
        std::string key;
        while (r.next_key(first, key)) {
          r.object_colon();
          out.insert_or_assign(key, Codec<T>::read(r));
        }
        return out;
      });
    });
  }
  static Map read(const nlohmann::json& v) {
    if (!v.is_object()) detail::throw_invalid_type(detail::describe_tree(v), "a map");
    Map out;
    for (auto it = v.begin(); it != v.end(); ++it) out.insert_or_assign(it.key(), Codec<T>::read(it.value()));
    return out;
  }
  static void write(const Map& value, detail::Writer& w) {
    w.begin_object();
    bool first = true;
    for (const auto& [key, item] : value) {
      w.key(key, first);
      first = false;
      Codec<T>::write(item, w);
    }
    w.end_object(value.empty());
  }
};

// Any JSON value, kept as a tree.
template <>
struct Codec<nlohmann::json> {
  static nlohmann::json read(detail::TextReader& r) { return r.read_value(); }
  static nlohmann::json read(const nlohmann::json& v) { return v; }
  static void write(const nlohmann::json& value, detail::Writer& w) { w.tree(value); }
};

template <class R>
struct Codec<R, std::enable_if_t<Record<R>>> {
  static R read(detail::TextReader& r) { return detail::read_record_text<R>(r); }
  static R read(const nlohmann::json& v) { return detail::read_record_tree<R>(v); }
  static void write(const R& value, detail::Writer& w) { detail::write_record(value, w); }
};

// ---- API bodies --------------------------------------------------------------------------------

template <class T>
Result<T> from_text(std::string_view text) {
  detail::TextReader reader(text);
  try {
    T value = Codec<T>::read(reader);
    reader.end_document();
    return value;
  } catch (detail::DeError& error) {
    reader.fix(error);
    return fail(ErrorKind::Invalid, error.text());
  }
}

template <class T>
Result<T> from_tree(const nlohmann::json& tree) {
  try {
    return Codec<T>::read(tree);
  } catch (detail::DeError& error) {
    return fail(ErrorKind::Invalid, std::move(error.message));
  }
}

template <class T>
std::string to_compact(const T& value) {
  detail::Writer w(false);
  Codec<T>::write(value, w);
  return w.take();
}

template <class T>
std::string to_pretty(const T& value) {
  detail::Writer w(true);
  Codec<T>::write(value, w);
  return w.take();
}

}  // namespace pellux::records
