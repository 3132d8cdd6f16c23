#pragma once
// `Null`: the result of a command that has nothing to say, written as null and read from null only.
#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace pellux::records {

struct Null {
  bool operator==(const Null&) const = default;
};

template <>
struct Codec<Null> {
  static Null read(detail::TextReader& r) {
    char c = detail::value_start(r);
    return r.guard([&]() -> Null {
      if (c != 'n') r.fail_invalid_type("null");
      r.read_null();
      return Null{};
    });
  }
  static Null read(const nlohmann::json& v) {
    if (!v.is_null()) detail::throw_invalid_type(detail::describe_tree(v), "null");
    return Null{};
  }
  static void write(Null, detail::Writer& w) { w.raw("null"); }
};

}  // namespace pellux::records
