// The engine's rules over small records of its own: tokenizer, positions, numbers, strings,
// nesting limit, aliases, array-form defaults and the writers' bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record_test_util.hpp"
#include "records/codec.hpp"
#include "records/settings.hpp"

namespace pellux::records {

struct Probe {
  std::string token;
  std::optional<std::uint16_t> port;
  bool flag = false;
  std::int64_t delta = 0;
  std::optional<std::string> tail;

  bool operator==(const Probe&) const = default;
};

template <>
struct RecordDef<Probe> {
  static constexpr std::string_view name = "Probe";
  static constexpr auto fields = std::tuple{
      required("Token", &Probe::token).with_alias("token"),
      optional("port", &Probe::port),
      defaulted("flag", &Probe::flag, [] { return true; }),
      required("delta", &Probe::delta),
      optional("tail", &Probe::tail).omittable_at_end(),
  };
};

struct One {
  std::string only;

  bool operator==(const One&) const = default;
};

template <>
struct RecordDef<One> {
  static constexpr std::string_view name = "One";
  static constexpr auto fields = std::tuple{required("only", &One::only)};
};

namespace {

using testing::Case;
using testing::via_text;
using testing::via_tree;

TEST(Codec, AliasesDefaultsAndSignedIntegers) {
  const Case text_cases[] = {
      {R"({"token":"t","delta":-5})", R"(OK {"Token":"t","port":null,"flag":true,"delta":-5,"tail":null})"},
      {R"({"Token":"t","delta":9223372036854775807,"flag":false})",
       R"(OK {"Token":"t","port":null,"flag":false,"delta":9223372036854775807,"tail":null})"},
      {R"({"Token":"a","token":"b","delta":0})", "ERR duplicate field `Token` at line 1 column 20"},
      {R"({"delta":9223372036854775808,"Token":"t"})",
       "ERR invalid value: integer `9223372036854775808`, expected i64 at line 1 column 28"},
      {R"({"delta":-9223372036854775808,"Token":"t"})",
       R"(OK {"Token":"t","port":null,"flag":true,"delta":-9223372036854775808,"tail":null})"},
      {R"({"delta":-9223372036854775809,"Token":"t"})",
       "ERR invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 29"},
      {R"({"delta":-123456789012345678901234567890,"Token":"t"})",
       "ERR invalid value: integer `-123456789012345678901234567890`, expected i64 at line 1 column 40"},
      {R"({"TOKEN":"t","delta":1})", "ERR missing field `Token` at line 1 column 23"},
      // Array form: a defaulted field at the end may be left out, then the next required one fails.
      {R"(["t",null])", "ERR invalid length 3, expected struct Probe with 5 elements at line 1 column 10"},
      {R"(["t",null,false,3])", R"(OK {"Token":"t","port":null,"flag":false,"delta":3,"tail":null})"},
      {R"(["t",1,false,3,"x"])", R"(OK {"Token":"t","port":1,"flag":false,"delta":3,"tail":"x"})"},
  };
  for (const auto& c : text_cases) EXPECT_EQ(via_text<Probe>(c.input), c.expected) << c.input;
  // In a tree both spellings can be present once each: still one field given twice.
  EXPECT_EQ(via_tree<Probe>(R"({"Token":"a","token":"b","delta":0})"), "ERR duplicate field `Token`");
  EXPECT_EQ(via_tree<Probe>(R"(["t",null])"), "ERR invalid length 3, expected struct Probe with 5 elements");
  EXPECT_EQ(via_text<One>("[]"), "ERR invalid length 0, expected struct One with 1 element at line 1 column 2");
}

TEST(Codec, ValueDescriptions) {
  const Case cases[] = {
      {R"({"width":true})", "ERR invalid type: boolean `true`, expected u32 at line 1 column 13"},
      {R"({"width":false})", "ERR invalid type: boolean `false`, expected u32 at line 1 column 14"},
      {R"({"width":-0})", "ERR invalid type: floating point `-0.0`, expected u32 at line 1 column 11"},
      {R"({"width":1e300})", "ERR invalid type: floating point `1e300`, expected u32 at line 1 column 14"},
      {R"({"width":0.5})", "ERR invalid type: floating point `0.5`, expected u32 at line 1 column 12"},
      {R"({"width":1E-7})", "ERR invalid type: floating point `1e-7`, expected u32 at line 1 column 13"},
      {R"({"width":25565.0})", "ERR invalid type: floating point `25565.0`, expected u32 at line 1 column 16"},
      {R"({"width":"a\"b\\c\n\t\u0001\u0000é"})",
       R"(ERR invalid type: string "a\"b\\c\n\t\u{1}\0é", expected u32 at line 1 column 36)"},
      // Characters that would not show as themselves are escaped too (no-break space, a combining
      // accent); visible ones stay.
      {"{\"width\":\"a\u00a0b\u0301 ✓\"}",
       R"(ERR invalid type: string "a\u{a0}b\u{301} ✓", expected u32 at line 1 column 21)"},
      {R"({"javaPath":7})", "ERR invalid type: integer `7`, expected a string at line 1 column 13"},
      {R"({"closeLauncherOnGameStart":"true"})",
       "ERR invalid type: string \"true\", expected a boolean at line 1 column 34"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<LauncherSettings>(c.input), c.expected) << c.input;
}

// A huge value quotes only its first 64 KiB, cut with "…", also when its escapes would grow it: a
// document or a reply cannot make an error text of its own size.
TEST(Codec, AHugeValueIsQuotedCut) {
  const std::size_t kLimit = 64 * 1024;
  const std::string plain(1 << 20, 'x');
  const std::string kept = "ERR invalid type: string \"" + std::string(kLimit, 'x') + "…\", expected u32";
  EXPECT_EQ(via_tree<LauncherSettings>(R"({"width":")" + plain + R"("})"), kept);
  EXPECT_EQ(via_text<LauncherSettings>(R"({"width":")" + plain + R"("})"),
            kept + " at line 1 column " + std::to_string(plain.size() + 11));
  std::string controls;
  for (int i = 0; i < 300000; ++i) controls += "\\u0001";
  std::string escaped = via_tree<LauncherSettings>(R"({"width":")" + controls + R"("})");
  EXPECT_LE(escaped.size(), kLimit + 100);
  EXPECT_NE(escaped.find("\\u{1}\\u{1}"), std::string::npos) << escaped.substr(0, 80);
  EXPECT_NE(escaped.find("…\", expected u32"), std::string::npos) << escaped.substr(escaped.size() - 80);
}

TEST(Codec, PositionsCountLinesAndBytes) {
  const Case cases[] = {
      {"{\n  \"width\": \"x\"\n}", "ERR invalid type: string \"x\", expected u32 at line 2 column 14"},
      {"{\n  \"width\": 1,\n  \"width\": 2\n}", "ERR duplicate field `width` at line 3 column 9"},
      {"{\n  \"width\": [1]\n}", "ERR invalid type: sequence, expected u32 at line 2 column 11"},
      // Column counts bytes, not characters: "é" is two.
      {"{\"é\":1,\"width\":\"x\"}", "ERR invalid type: string \"x\", expected u32 at line 1 column 19"},
      {"{\n}\n\n", "ERR missing field `memoryMinMb` at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<LauncherSettings>(c.input), c.expected) << c.input;
  EXPECT_EQ(via_text<std::string>("\"a\"\n\nx"), "ERR trailing characters at line 3 column 1");
}

TEST(Codec, StringsAreCheckedAndUnescaped) {
  const Case cases[] = {
      {R"("\ud83d\ude00 \u00e9 \/ \b\f")", "OK \"\xF0\x9F\x98\x80 \xC3\xA9 / \\b\\f\""},
      {R"("\u12G4")", "ERR invalid escape at line 1 column 6"},
      {R"("\u12")", "ERR EOF while parsing a string at line 1 column 6"},
      {"\"a\tb\"", "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\"", "ERR invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "ERR invalid unicode code point at line 1 column 5"},
      {"\"\x7F\"", "OK \"\x7F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<std::string>(c.input), c.expected) << c.input;
}

// Half of a surrogate pair (a text cut inside a character by UTF-16 units) reads as U+FFFD, as
// the writers write invalid bytes, in both engines; the escape after it stays whole.
TEST(Codec, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {R"("\ud83d")", "OK \"" + r + "\""},                                       // high, at the end of a text
      {R"("\ude00")", "OK \"" + r + "\""},                                       // low alone
      {R"("\ude00\ud83d")", "OK \"" + r + r + "\""},                             // reversed pair
      {R"("a\ud83dx")", "OK \"a" + r + "x\""},                                   // high, then a plain character
      {R"("\ud83d\u0041")", "OK \"" + r + "A\""},                                // high, then another escape
      {R"("\ud83d\n\ud83d\\")", "OK \"" + r + "\\n" + r + "\\\\\""},        // ... or a short one
      {R"("\ud83d\ud83d\ude00")", "OK \"" + r + "\xF0\x9F\x98\x80\""},          // high, then a whole pair
      {R"("\udbff\udfff\ud800")", "OK \"\xF4\x8F\xBF\xBF" + r + "\""},          // the last pair, then half
      {R"("\ud83d\u12G4")", "ERR invalid escape at line 1 column 12"},         // what follows is still checked
      {R"("\ud83d\q")", "ERR invalid escape at line 1 column 9"},
  };
  // The same text as a record's value, read by each engine: 8 bytes further on.
  const std::string key = R"({"only":)";
  for (const auto& c : cases) {
    EXPECT_EQ(via_text<std::string>(c.input), c.expected) << c.input;
    const std::string object = key + c.input + "}";
    if (c.expected.starts_with("OK ")) {
      const std::string read = "OK " + key + c.expected.substr(3) + "}";
      EXPECT_EQ(via_text<One>(object), read) << object;
      EXPECT_EQ(via_tree<One>(object), read) << object;
    } else {
      const std::size_t at = c.expected.rfind(' ') + 1;
      const std::string error = c.expected.substr(4, at - 4) + std::to_string(std::stoi(c.expected.substr(at)) + 8);
      EXPECT_EQ(via_text<One>(object), "ERR " + error) << object;
      EXPECT_EQ(via_tree<One>(object), "TREE " + error) << object;
    }
  }
}

TEST(Codec, SkippedStringsOnlyConsumeTheirEscapes) {
  // Under a key the record does not define, a surrogate escape is four digits and nothing more:
  // the escape after it stays whole. Read into a tree, the same text is checked and read alike.
  const Case skipped[] = {
      {R"({"x":"\ud83d\"","only":"a"})", R"(OK {"only":"a"})"},
      {R"({"x":"\ud83d\\","only":"a"})", R"(OK {"only":"a"})"},
      {R"({"x":"\udc00","only":"a"})", R"(OK {"only":"a"})"},
      {R"({"x":["\ud83d\u0041"],"only":"a"})", R"(OK {"only":"a"})"},
      {R"({"x":"\ud83d\q","only":"a"})", "ERR invalid escape at line 1 column 14"},
  };
  for (const auto& c : skipped) EXPECT_EQ(via_text<One>(c.input), c.expected) << c.input;
  EXPECT_EQ(via_tree<One>(R"({"x":"\ud83d\"","only":"a"})"), R"(OK {"only":"a"})");
  EXPECT_EQ(via_text<One>(R"({"only":"\ud83d\""})"), "OK {\"only\":\"\xEF\xBF\xBD\\\"\"}");
}

TEST(Codec, WritersEscapeExactly) {
  EXPECT_EQ(json_string("a/b\tc\x01" "d\x1F\"\\\b\f\n\r\x7F" "é"),
            "\"a/b\\tc\\u0001d\\u001f\\\"\\\\\\b\\f\\n\\r\x7F" "é\"");
  EXPECT_EQ(to_compact(std::string("x")), "\"x\"");
  EXPECT_EQ(to_compact(std::optional<std::string>{}), "null");
  EXPECT_EQ(to_compact(true), "true");
  EXPECT_EQ(to_compact(std::uint32_t{4294967295u}), "4294967295");
  EXPECT_EQ(to_compact(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
  EXPECT_EQ(to_pretty(std::vector<std::string>{"a", "b"}), "[\n  \"a\",\n  \"b\"\n]");
  EXPECT_EQ(to_pretty(std::vector<std::string>{}), "[]");
  EXPECT_EQ(to_pretty(std::map<std::string, std::string>{}), "{}");

  Probe probe{"t\"", 25565, false, -1, "/"};
  EXPECT_EQ(to_compact(probe), R"({"Token":"t\"","port":25565,"flag":false,"delta":-1,"tail":"/"})");
  std::string pretty = to_pretty(probe);
  EXPECT_EQ(pretty, "{\n  \"Token\": \"t\\\"\",\n  \"port\": 25565,\n  \"flag\": false,\n  \"delta\": -1,\n  \"tail\": \"/\"\n}");
}

// Whatever bytes a text holds (a file name, a game's output), the writers only ever give UTF-8:
// each maximal invalid subpart is one U+FFFD, valid text stays as it is, and what they write
// reads back.
TEST(Codec, WritersGiveUtf8WhateverTheBytes) {
  const Case cases[] = {
      {"\xff\xfe bad.zip", "\"\xEF\xBF\xBD\xEF\xBF\xBD bad.zip\""},
      {"a\xC3", "\"a\xEF\xBF\xBD\""},                                // cut in the middle of é
      {"\xC3(\"", "\"\xEF\xBF\xBD(\\\"\""},                        // an escape right after
      {"\xED\xA0\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},  // an encoded surrogate
      {"\xE2\x82\n", "\"\xEF\xBF\xBD\\n\""},                         // a line feed ends the subpart
      {"\xF0\x9F\x98\x80 é \xE2\x82\xAC", "\"\xF0\x9F\x98\x80 é \xE2\x82\xAC\""},  // valid, kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.input), c.expected) << c.input;
    EXPECT_EQ(to_compact(One{c.input}), "{\"only\":" + c.expected + "}") << c.input;
    EXPECT_EQ(to_compact(std::map<std::string, bool>{{c.input, true}}), "{" + c.expected + ":true}") << c.input;
    EXPECT_EQ(to_compact(nlohmann::json::array({c.input})), "[" + c.expected + "]") << c.input;
    EXPECT_EQ(via_text<One>(to_pretty(One{c.input})), "OK {\"only\":" + c.expected + "}") << c.input;
  }
}

TEST(Codec, TreeTokenizer) {
  auto tree = parse_tree(R"({"b":1,"a":-1,"c":-0,"d":1.5,"e":18446744073709551615,"f":18446744073709551616,"b":2,"g":[null,true,"s",{}]})");
  ASSERT_TRUE(tree) << tree.error();
  const auto& t = *tree;
  EXPECT_EQ(t["b"].type(), nlohmann::json::value_t::number_unsigned);
  EXPECT_EQ(t["b"].get<int>(), 2);  // last repeated key wins
  EXPECT_EQ(t["a"].type(), nlohmann::json::value_t::number_integer);
  EXPECT_EQ(t["c"].type(), nlohmann::json::value_t::number_float);
  EXPECT_TRUE(std::signbit(t["c"].get<double>()));
  EXPECT_EQ(t["e"].get<std::uint64_t>(), 18446744073709551615u);
  // Keys come out in byte order; floats as the writers put them, a number too wide for the tree's
  // types as it was written.
  EXPECT_EQ(to_compact(t), R"({"a":-1,"b":2,"c":-0.0,"d":1.5,"e":18446744073709551615,"f":18446744073709551616,"g":[null,true,"s",{}]})");

  const Case failures[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& c : failures) {
    auto r = parse_tree(c.input);
    ASSERT_FALSE(r) << c.input;
    EXPECT_EQ(r.error(), c.expected) << c.input;
  }
}

TEST(Codec, NumbersBeyondTheirTypes) {
  // Keys a record does not define are skipped whatever their well-formed value; only a field that
  // reads a number refuses one too large for a double, or an integer beyond its type.
  const std::string settings =
      R"({"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"","closeLauncherOnGameStart":false,)"
      R"("sessionLogsWindow":false,"microsoftClientId":"c")";
  const std::string read_back =
      R"(OK {"memoryMinMb":1,"memoryMaxMb":2,"width":3,"height":4,"javaPath":"","closeLauncherOnGameStart":false,)"
      R"("sessionLogsWindow":false,"microsoftClientId":"c"})";
  for (const char* future : {"1e400", "-1e400", "[1e400,{\"x\":18446744073709551616}]", "-99999999999999999999"}) {
    const std::string text = settings + ",\"future\":" + future + "}";
    EXPECT_EQ(via_text<LauncherSettings>(text), read_back) << future;
    EXPECT_EQ(via_tree<LauncherSettings>(text), read_back) << future;
  }
  const Case text_cases[] = {
      {R"({"width":1e400})", "ERR number out of range at line 1 column 14"},
      {R"({"javaPath":-1e400})", "ERR number out of range at line 1 column 18"},
      {R"({"width":18446744073709551616})",
       "ERR invalid value: integer `18446744073709551616`, expected u32 at line 1 column 29"},
  };
  for (const auto& c : text_cases) EXPECT_EQ(via_text<LauncherSettings>(c.input), c.expected) << c.input;
  EXPECT_EQ(via_tree<LauncherSettings>(R"({"width":1e400})"), "ERR number out of range");
  EXPECT_EQ(via_tree<std::uint64_t>("18446744073709551616"),
            "ERR invalid value: integer `18446744073709551616`, expected u64");
  EXPECT_EQ(via_tree<std::int64_t>("-9223372036854775809"),
            "ERR invalid value: integer `-9223372036854775809`, expected i64");
  EXPECT_EQ(via_text<std::uint64_t>("18446744073709551616"),
            "ERR invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20");
  // A value kept as a tree keeps such numbers as they were written.
  EXPECT_EQ(via_text<nlohmann::json>(R"([1e400,-184467440737095516160,1E+999])"),
            "OK [1e400,-184467440737095516160,1E+999]");
}

TEST(Codec, NestingStopsAtTheLimitWithoutExhaustingTheStack) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_tree(nested(127)));
  auto at_limit = parse_tree(nested(128));
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error(), "recursion limit exceeded at line 1 column 128");

  const std::string deep(1'000'000, '[');
  EXPECT_EQ(parse_tree(deep).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(via_text<std::vector<std::vector<std::string>>>(deep),
            "ERR invalid type: sequence, expected a string at line 1 column 2");
  // A deep value under a key the record skips is refused the same way.
  EXPECT_EQ(via_text<LauncherSettings>("{\"x\":" + deep + "}"), "ERR recursion limit exceeded at line 1 column 132");
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "{\"a\":";
    return s;
  }();
  EXPECT_EQ(parse_tree(deep_objects).error(), "recursion limit exceeded at line 1 column 636");
}

// A tree built in code has no reader's limit: the writers keep their own stack, not the call stack.
TEST(Codec, WritersTakeTreesOfAnyDepth) {
  constexpr int kDepth = 200'000;
  nlohmann::json tree = nlohmann::json::array();
  for (int i = 1; i < kDepth; ++i) {
    nlohmann::json outer = i % 2 == 0 ? nlohmann::json::array() : nlohmann::json::object();
    outer.is_array() ? outer.push_back(std::move(tree)) : void(outer["k"] = std::move(tree));
    tree = std::move(outer);
  }
  std::string expected;
  for (int i = kDepth - 1; i >= 1; --i) expected += i % 2 == 0 ? "[" : "{\"k\":";
  expected += "[]";
  for (int i = 1; i < kDepth; ++i) expected += i % 2 == 0 ? "]" : "}";
  EXPECT_TRUE(to_compact(tree) == expected);
  nlohmann::json shallow = {{"b", {1, {{"c", nullptr}}}}, {"a", nlohmann::json::array()}};
  EXPECT_EQ(to_pretty(shallow), "{\n  \"a\": [],\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    }\n  ]\n}");
}

TEST(Codec, TreeReaderDescribesTreesBuiltElsewhere) {
  // Trees built in code hold positive numbers as signed integers; they read as integers.
  nlohmann::json args = {{"memoryMinMb", 1}, {"memoryMaxMb", 2}, {"width", 3}, {"height", 4},
                         {"javaPath", ""}, {"closeLauncherOnGameStart", false}, {"microsoftClientId", "c"}};
  auto r = from_tree<LauncherSettings>(args);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->height, 4u);
  args["height"] = -4;
  EXPECT_EQ(from_tree<LauncherSettings>(args).error(), "invalid value: integer `-4`, expected u32");
  args["height"] = 4.0;
  EXPECT_EQ(from_tree<LauncherSettings>(args).error(), "invalid type: floating point `4.0`, expected u32");
}

}  // namespace
}  // namespace pellux::records
