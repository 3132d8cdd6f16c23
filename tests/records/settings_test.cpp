/*
 * Tests LauncherSettings through both readers and both writers. The text reader is strict: every
 * error carries a line and column, a repeated key is refused, and any malformed syntax fails. The
 * tree reader keeps the last of a repeated key and reports no position, while a parse failure
 * shows as a TREE prefix. Both readers accept an eight-element array in field order, skip unknown
 * keys, and read a missing sessionLogsWindow as false.
 */
#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "records/settings.hpp"
#include "support/default_settings.hpp"

namespace pellux::records {
namespace {

using testing::Case;
using testing::via_text;
using testing::via_tree;

// The default record's compact bytes, with keys in declaration order.
constexpr const char* kDefaultCompact =
    "{\"memoryMinMb\":2048,\"memoryMaxMb\":8192,\"width\":1280,\"height\":720,\"javaPath\":\"\","
    "\"closeLauncherOnGameStart\":false,\"sessionLogsWindow\":false,"
    "\"microsoftClientId\":\"4c2e8a1b-7f3d-4e5a-9b6c-1d2e3f4a5b6c\"}";

TEST(LauncherSettings, DefaultRecordWrittenCompactAndPretty) {
  EXPECT_EQ(to_compact(default_launcher_settings()), kDefaultCompact);
  // The pretty writing must equal the default settings file byte for byte.
  EXPECT_EQ(to_pretty(default_launcher_settings()), pellux::testing::kDefaultSettingsFile);
  // The pretty file reads back to the same record.
  auto back = from_text<LauncherSettings>(to_pretty(default_launcher_settings()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, default_launcher_settings());
}

// Sets every field to a non-default value.
const std::string kFull =
    R"({"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"/j","closeLauncherOnGameStart":true,"sessionLogsWindow":true,"microsoftClientId":"c"})";
const std::string kFullOut = "OK " + kFull;
// Leaves out sessionLogsWindow, which reads as false and is still written, between
// closeLauncherOnGameStart and microsoftClientId.
const std::string kNoLogs =
    R"({"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"/j","closeLauncherOnGameStart":true,"microsoftClientId":"c"})";
const std::string kNoLogsOut =
    R"(OK {"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"/j","closeLauncherOnGameStart":true,"sessionLogsWindow":false,"microsoftClientId":"c"})";

TEST(LauncherSettings, TextReader) {
  // Columns count bytes from 1 on the current line. "{}" fails at column 2, its closing brace.
  // After a newline the count restarts: the line-3 case ends at column 1. A duplicate key is
  // reported after the key and any spaces that follow it: with two spaces, column 20, not 18.
  // Trailing characters and trailing commas point at the next byte read: the closing brace at 12
  // for {"width":1,}. 1e3 is shown as 1000.0. The miscased MemoryMinMb is skipped as unknown.
  const Case cases[] = {
      {kFull, kFullOut},
      {" \n\t" + kFull + "\r\n ", kFullOut},
      {kNoLogs, kNoLogsOut},
      // Unknown keys are skipped, whatever they hold.
      {R"({"theme":{"a":[1,{"b":null}]},)" + kFull.substr(1), kFullOut},
      {"{}", "ERR missing field `memoryMinMb` at line 1 column 2"},
      {R"({"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"","closeLauncherOnGameStart":false})",
       "ERR missing field `microsoftClientId` at line 1 column 101"},
      {"{\n  \"memoryMinMb\": 1\n}", "ERR missing field `memoryMaxMb` at line 3 column 1"},
      {R"({"width":1,"width":2})", "ERR duplicate field `width` at line 1 column 18"},
      {R"({"width":1,"width"  :2})", "ERR duplicate field `width` at line 1 column 20"},
      {R"({"memoryMinMb":"2048"})", "ERR invalid type: string \"2048\", expected u32 at line 1 column 21"},
      {R"({"memoryMaxMb":-1})", "ERR invalid value: integer `-1`, expected u32 at line 1 column 17"},
      {R"({"memoryMaxMb":4096.5})", "ERR invalid type: floating point `4096.5`, expected u32 at line 1 column 21"},
      {R"({"memoryMaxMb":4294967296})", "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 25"},
      {R"({"memoryMinMb":0,"memoryMaxMb":4294967295,"width":0,"height":0,"javaPath":"","closeLauncherOnGameStart":false,"microsoftClientId":""})",
       R"(OK {"memoryMinMb":0,"memoryMaxMb":4294967295,"width":0,"height":0,"javaPath":"","closeLauncherOnGameStart":false,"sessionLogsWindow":false,"microsoftClientId":""})"},
      {R"({"memoryMaxMb":1e3})", "ERR invalid type: floating point `1000.0`, expected u32 at line 1 column 18"},
      {R"({"sessionLogsWindow":null})", "ERR invalid type: null, expected a boolean at line 1 column 25"},
      {R"({"javaPath":null})", "ERR invalid type: null, expected a string at line 1 column 16"},
      {R"({"javaPath":[1]})", "ERR invalid type: sequence, expected a string at line 1 column 12"},
      {R"({"javaPath":{}})", "ERR invalid type: map, expected a string at line 1 column 12"},
      {R"({"MemoryMinMb":1})", "ERR missing field `memoryMinMb` at line 1 column 17"},
      {"\"x\"", "ERR invalid type: string \"x\", expected struct LauncherSettings at line 1 column 3"},
      {"7", "ERR invalid type: integer `7`, expected struct LauncherSettings at line 1 column 1"},
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"x", "ERR expected value at line 1 column 1"},
      {kFull + " {}", "ERR trailing characters at line 1 column 153"},
      {R"({"width":1,})", "ERR trailing comma at line 1 column 12"},
      {R"({"width":1 "height":2})", "ERR expected `,` or `}` at line 1 column 12"},
      {R"({"width" 1})", "ERR expected `:` at line 1 column 10"},
      {R"({1:2})", "ERR key must be a string at line 1 column 2"},
      {R"({"width":1)", "ERR EOF while parsing an object at line 1 column 10"},
      {R"({"javaPath":"abc)", "ERR EOF while parsing a string at line 1 column 16"},
      {R"({"javaPath":"a\qb"})", "ERR invalid escape at line 1 column 16"},
      {R"({"width":01})", "ERR invalid number at line 1 column 11"},
      {R"({"width":tru})", "ERR expected ident at line 1 column 13"},
      // Array form.
      {R"([1,2,3,4,"/j",true,true,"c"])", kFullOut},
      {R"([1,2,3,4,"/j",true])", "ERR invalid length 7, expected struct LauncherSettings with 8 elements at line 1 column 19"},
      {R"([1,2,3,4,"/j",true,false])", "ERR invalid length 7, expected struct LauncherSettings with 8 elements at line 1 column 25"},
      {R"([1,2])", "ERR invalid length 2, expected struct LauncherSettings with 8 elements at line 1 column 5"},
      {"[]", "ERR invalid length 0, expected struct LauncherSettings with 8 elements at line 1 column 2"},
      {R"([1,2,3,4,"/j",true,true,"c",9])", "ERR trailing characters at line 1 column 29"},
      {R"([1,2,3,4,"/j",true,true,"c",])", "ERR trailing comma at line 1 column 29"},
      {R"([1,2,3,4,"/j",true,true,"c"  ,  ])", "ERR trailing comma at line 1 column 33"},
  };
  // Each input is read as text and either written back compact after "OK " or reported after "ERR
  // ".
  for (const auto& c : cases) EXPECT_EQ(via_text<LauncherSettings>(c.input), c.expected) << c.input;
}

TEST(LauncherSettings, TreeReader) {
  // Messages carry no position, because they come from reading a parsed tree. In the array form, a
  // ninth element is a length error, not trailing characters. A syntax error comes from parse_tree
  // itself, with its position.
  const Case cases[] = {
      {kFull, kFullOut},
      {kNoLogs, kNoLogsOut},
      // The last of a repeated key wins in a tree.
      {R"({"width":9,)" + kFull.substr(1), kFullOut},
      {"{}", "ERR missing field `memoryMinMb`"},
      {R"({"memoryMaxMb":-1,"height":"x"})", "ERR invalid type: string \"x\", expected u32"},
      {R"({"sessionLogsWindow":null})", "ERR invalid type: null, expected a boolean"},
      {"\"x\"", "ERR invalid type: string \"x\", expected struct LauncherSettings"},
      {R"([1,2,3,4,"/j",true,true,"c"])", kFullOut},
      {R"([1,2,3,4,"/j",true])", "ERR invalid length 7, expected struct LauncherSettings with 8 elements"},
      {R"([1,2,3,4,"/j",true,true,"c",9])", "ERR invalid length 9, expected fewer elements in array"},
      {R"([1,2,3,4,"/j",true,true,"c",9,])", "TREE trailing comma at line 1 column 31"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_tree<LauncherSettings>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace pellux::records
