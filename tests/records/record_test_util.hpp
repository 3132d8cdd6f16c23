#pragma once
// Helpers of the record tests: one "OK "/"ERR " text per case so tables compare both outcomes the
// same way, and positions of text-reader failures.
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "records/codec.hpp"

namespace pellux::records::testing {

// "OK " + the compact writing of what was read, or "ERR " + the failure.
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

// " at line 1 column N" where N counts the bytes of `text` up to the end of `upto`'s first
// occurrence (single-line inputs).
inline std::string at_after(std::string_view text, std::string_view upto) {
  std::size_t pos = text.find(upto);
  EXPECT_NE(pos, std::string_view::npos) << upto;
  return " at line 1 column " + std::to_string(pos + upto.size());
}
inline std::string at_end(std::string_view text) { return " at line 1 column " + std::to_string(text.size()); }

template <class T>
std::string text_error(std::string_view text) {
  auto read = from_text<T>(text);
  EXPECT_FALSE(read.ok()) << text;
  return read.ok() ? std::string("<read>") : read.error();
}

template <class T>
std::string tree_error(std::string_view text) {
  auto tree = parse_tree(text);
  EXPECT_TRUE(tree.ok()) << text;
  if (!tree.ok()) return tree.error();
  auto read = from_tree<T>(*tree);
  EXPECT_FALSE(read.ok()) << text;
  return read.ok() ? std::string("<read>") : read.error();
}

template <class T>
T text_ok(std::string_view text) {
  auto read = from_text<T>(text);
  EXPECT_TRUE(read.ok()) << text << " -> " << (read.ok() ? "" : read.error());
  return read.ok() ? std::move(*read) : T{};
}

template <class T>
T tree_ok(std::string_view text) {
  auto tree = parse_tree(text);
  EXPECT_TRUE(tree.ok()) << text;
  if (!tree.ok()) return T{};
  auto read = from_tree<T>(*tree);
  EXPECT_TRUE(read.ok()) << text << " -> " << (read.ok() ? "" : read.error());
  return read.ok() ? std::move(*read) : T{};
}

inline nlohmann::json tree_of(std::string_view text) {
  auto tree = parse_tree(text);
  EXPECT_TRUE(tree.ok()) << text;
  return tree.ok() ? *tree : nlohmann::json();
}

}  // namespace pellux::records::testing
