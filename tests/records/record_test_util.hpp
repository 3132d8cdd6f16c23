#pragma once
// "OK " + the compact writing of what was read, or "ERR " + the failure: one text per case, so
// tables compare both outcomes the same way.
#include <string>
#include <string_view>

#include "records/codec.hpp"

namespace pellux::records::testing {

template <class T>
std::string via_text(std::string_view text) {
  auto r = from_text<T>(text);
  return r ? "OK " + to_compact(*r) : "ERR " + r.error();
}

template <class T>
std::string via_tree(std::string_view text) {
  auto tree = parse_tree(text);
  if (!tree) return "TREE " + tree.error();
  auto r = from_tree<T>(*tree);
  return r ? "OK " + to_compact(*r) : "ERR " + r.error();
}

struct Case {
  std::string input;
  std::string expected;
};

}  // namespace pellux::records::testing
