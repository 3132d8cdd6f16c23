#pragma once
// Real upstream documents kept in tests/fixtures/real/ (see SOURCES.md there), read as text or as
// JSON trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "support/files.hpp"

namespace pellux::testing {

inline std::string real_fixture_text(const std::string& name) {
  return read_file(std::filesystem::path(PELLUX_REAL_FIXTURES) / name);
}

inline nlohmann::json real_fixture(const std::string& name) {
  auto tree = records::parse_tree(real_fixture_text(name));
  EXPECT_TRUE(tree.ok()) << name;
  return tree.ok() ? *tree : nlohmann::json();
}

}  // namespace pellux::testing
