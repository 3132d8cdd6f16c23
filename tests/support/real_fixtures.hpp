#pragma once
// Real upstream documents kept in tests/fixtures/real/ (see SOURCES.md there), read as text or as
// JSON trees.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace pellux::testing {

inline std::string real_fixture_text(const std::string& name) {
  std::ifstream in(std::string(PELLUX_TEST_FIXTURES) + "/real/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline nlohmann::json real_fixture(const std::string& name) {
  auto tree = records::parse_tree(real_fixture_text(name));
  EXPECT_TRUE(tree.ok()) << name;
  return tree.ok() ? *tree : nlohmann::json();
}

}  // namespace pellux::testing
