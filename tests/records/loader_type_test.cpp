/*
 * Checks LoaderType's five variants in every spelling: the JSON name, the debug name, the compact
 * writer and the reverse lookup must agree row by row. TextForms and TreeForms give similar inputs
 * to the text reader and the tree reader. Both readers accept a plain string or a one-key map
 * whose value is null, but they word their refusals differently.
 */
#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "records/loader_type.hpp"

namespace pellux::records {
namespace {

using testing::Case;
using testing::via_text;
using testing::via_tree;

// This is the shared tail of every unknown-variant message, listing the accepted names in variant
// order.
constexpr const char* kUnknown = "expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`";

// Debug names differ from JSON names only in case, and NeoForge's debug name is "Neoforge". Name
// lookup is case-sensitive, so the visitor refuses "NeoForge" with a message that has no position.
TEST(LoaderType, NamesAndDebugNames) {
  const struct {
    LoaderType value;
    const char* json;
    const char* debug;
  } rows[] = {{LoaderType::Vanilla, "vanilla", "Vanilla"},
              {LoaderType::Fabric, "fabric", "Fabric"},
              {LoaderType::Forge, "forge", "Forge"},
              {LoaderType::NeoForge, "neoforge", "Neoforge"},
              {LoaderType::Quilt, "quilt", "Quilt"}};
  for (const auto& row : rows) {
    EXPECT_EQ(loader_type_json_text(row.value), row.json);
    EXPECT_EQ(loader_type_debug_name(row.value), row.debug);
    EXPECT_EQ(to_compact(row.value), "\"" + std::string(row.json) + "\"");
    EXPECT_EQ(loader_type_from_json_text(row.json), row.value);
  }
  EXPECT_EQ(loader_type_variant_visitor("NeoForge").error(), std::string("unknown variant `NeoForge`, ") + kUnknown);
}

// The text reader allows whitespace around the map form. Null, a number or an array fails with
// "expected value" at column 1. A second map key fails at column 14, the end of the first entry's
// null.
TEST(LoaderType, TextForms) {
  const Case cases[] = {
      {"\"neoforge\"", "OK \"neoforge\""},
      {" {\"fabric\" : null } ", "OK \"fabric\""},
      {"\"NeoForge\"", std::string("ERR unknown variant `NeoForge`, ") + kUnknown + " at line 1 column 10"},
      {"{\"Fabric\":null}", std::string("ERR unknown variant `Fabric`, ") + kUnknown + " at line 1 column 9"},
      {"{\"fabric\":1}", "ERR invalid type: integer `1`, expected unit at line 1 column 11"},
      {"{\"fabric\":null,\"forge\":null}", "ERR expected value at line 1 column 14"},
      {"{\"fabric\":null", "ERR EOF while parsing an object at line 1 column 14"},
      {"{}", "ERR expected value at line 1 column 2"},
      {"{1:null}", "ERR invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {"null", "ERR expected value at line 1 column 1"},
      {"5", "ERR expected value at line 1 column 1"},
      {"[\"forge\"]", "ERR expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<LoaderType>(c.input), c.expected) << c.input;
}

// The tree reader names what it received. An empty map and a two-key map both fail for lacking a
// single key, and any other shape fails for not being a string or map.
TEST(LoaderType, TreeForms) {
  const Case cases[] = {
      {"\"quilt\"", "OK \"quilt\""},
      {"{\"fabric\":null}", "OK \"fabric\""},
      {"\"Fabric\"", std::string("ERR unknown variant `Fabric`, ") + kUnknown},
      {"{\"fabric\":1}", "ERR invalid type: integer `1`, expected unit"},
      {"{}", "ERR invalid value: map, expected map with a single key"},
      {"{\"fabric\":null,\"forge\":null}", "ERR invalid value: map, expected map with a single key"},
      {"7", "ERR invalid type: integer `7`, expected string or map"},
      {"null", "ERR invalid type: null, expected string or map"},
      {"[\"forge\"]", "ERR invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_tree<LoaderType>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace pellux::records
