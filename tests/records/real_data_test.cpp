// Our tokenizer and writer over real upstream documents: each parses, equals what an independent
// JSON parser makes of it, and survives its own compact and pretty writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/codec.hpp"
#include "support/files.hpp"

namespace pellux::records {
namespace {

using ::pellux::testing::read_file;

TEST(RealData, TokenizerMatchesAnIndependentParserAndRoundTrips) {
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(PELLUX_REAL_FIXTURES)) {
    if (item.path().extension() != ".json") continue;
    ++files;
    const std::string text = read_file(item.path());
    auto tree = parse_tree(text);
    ASSERT_TRUE(tree) << item.path() << ": " << tree.error();
    EXPECT_EQ(*tree, nlohmann::json::parse(text)) << item.path();
    for (const std::string& written : {to_compact(*tree), to_pretty(*tree)}) {
      auto back = parse_tree(written);
      ASSERT_TRUE(back) << item.path() << ": " << back.error();
      EXPECT_EQ(*back, *tree) << item.path();
    }
  }
  EXPECT_GT(files, 0) << "no fixtures under " << PELLUX_REAL_FIXTURES;
}

}  // namespace
}  // namespace pellux::records
