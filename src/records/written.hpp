#pragma once
// A value already in its compact JSON form. A command whose answer is large (every screenshot in
// full) writes it once, in place, and the answer is handed on without being written again.
#include <string>

#include "records/codec.hpp"

namespace pellux::records {

template <class T>
struct Written {
  std::string compact;  // the compact form of a T
};

template <class T>
struct Codec<Written<T>> {
  static void write(const Written<T>& value, detail::Writer& w) { w.raw(value.compact); }
};

}  // namespace pellux::records
