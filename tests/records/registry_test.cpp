/*
 * Checks the record registry: each entry's name appears once and is found back as that same entry,
 * lookup matches exact bytes, and an entry's text and tree paths treat a repeated key differently.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "records/registry.hpp"

namespace pellux::records {
namespace {

TEST(Registry, NamesAreUniqueAndFound) {
  std::set<std::string> names;
  for (const auto& entry : registry()) {
    EXPECT_TRUE(names.insert(std::string(entry.name)).second) << "registered twice: " << entry.name;
    EXPECT_EQ(find_registry_entry(entry.name), &entry);
  }
  // A lowercase spelling of a registered name finds nothing.
  EXPECT_EQ(find_registry_entry("launchersettings"), nullptr);
}

TEST(Registry, EntriesUseBothReaders) {
  const RegistryEntry* settings = find_registry_entry("LauncherSettings");
  ASSERT_NE(settings, nullptr);
  // Repeated key: refused by the text reader, last value in a tree.
  const std::string text =
      R"({"width":1,"width":2,"memoryMinMb":1,"memoryMaxMb":2,"height":4,"javaPath":"","closeLauncherOnGameStart":false,"microsoftClientId":"c"})";
  // Column 18 is just after the closing quote of the second `"width"` key: brace 1, first key 2 to
  // 8, colon 9, value 10, comma 11, second key 12 to 18.
  EXPECT_EQ(settings->text_to_compact(text).error(), "duplicate field `width` at line 1 column 18");
  auto tree = parse_tree(text);
  ASSERT_TRUE(tree);
  auto pretty = settings->tree_to_pretty(*tree);
  ASSERT_TRUE(pretty) << pretty.error();
  // The tree keeps the last value, so the pretty writing holds width 2 on its own line, indented
  // two spaces.
  EXPECT_NE(pretty->find("\n  \"width\": 2,\n"), std::string::npos) << *pretty;
}

}  // namespace
}  // namespace pellux::records
