// The game's options.txt: its resource-pack line, the key-binding notations and the merge of two
// option files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance_content/options_convert.hpp"

using namespace pellux::instance_content;

namespace {

// Each case pairs a version name with whether parse_version_component reports the older
// number-coded key notation. Releases below 1.13, a prefixed name such as b1.7.3 and the empty
// string count as legacy. From 1.13 on, its pre-releases and release candidates count as current,
// and so do weekly snapshots from 17w43a; 17w42a is still legacy.
TEST(OptionsVersion, LegacyNotationByVersion) {
  struct Case {
    const char* version;
    bool legacy;
  };
  const Case cases[] = {
      {"1.12.2", true},   {"1.8.9", true},     {"1", true},          {"b1.7.3", true},
      {"1.12", true},     {"1.12-pre7", true}, {"", true},           {"1.+12", true},
      {"1.13", false},    {"1.20.1", false},   {"2.0", false},       {"1.13.2", false},
      {"1.21-pre1", false}, {"1.20.5-rc1", false}, {"1.14 Pre-Release 1", false},
      {"24w14a", false},  {"17w43a", false},   {"17w42a", true},     {"13w16a", true},
      {"1.21.4", false},  {"+1.13", false},    {"1.4294967296", true},
  };
  // A leading sign changes the outcome: +1.13 reads as current while 1.+12 reads as legacy. A
  // minor number past the 32-bit range, as in 1.4294967296, still reads as legacy.
  for (const Case& c : cases) EXPECT_EQ(parse_version_component(c.version), c.legacy) << c.version;
}

// Mouse buttons map as n - 101, so key.mouse.1 gives -100 and key.mouse.-5 gives -101 - 5 = -106.
// A name with no legacy code comes back unchanged: a named button, key.keyboard.unknown, an
// upper-case key, an empty button number, or a value that is already a code.
TEST(OptionsKeys, CurrentToLegacy) {
  struct Case {
    const char* value;
    const char* converted;
  };
  const Case cases[] = {
      {"key.keyboard.w", "17"},
      {"key.keyboard.left.shift", "42"},
      {"key.keyboard.escape", "1"},
      {"key.keyboard.0", "11"},
      {"key.keyboard.down", "208"},
      {"key.keyboard.f12", "88"},
      {"key.mouse.1", "-100"},
      {"key.mouse.4", "-97"},
      {"key.mouse.+4", "-97"},
      {"key.mouse.-5", "-106"},
      {"key.mouse.left", "key.mouse.left"},
      {"key.keyboard.unknown", "key.keyboard.unknown"},
      {"key.keyboard.W", "key.keyboard.W"},
      {"key.mouse.100", "-1"},
      // From button 101 on, n - 101 is no legacy mouse code (it would read back as a key, 17 as
      // W), and past the 32-bit range there is none either: the value stays as it is.
      {"key.mouse.101", "key.mouse.101"},
      {"key.mouse.118", "key.mouse.118"},
      {"key.mouse.2147483647", "key.mouse.2147483647"},
      {"key.mouse.-2147483648", "key.mouse.-2147483648"},
      {"key.mouse.2147483648", "key.mouse.2147483648"},
      {"key.mouse.", "key.mouse."},
      {"17", "17"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_value_to_legacy(c.value), c.converted) << c.value;
}

// The reverse mapping turns a negative code c into key.mouse.(c + 101), so -2147483648 gives
// key.mouse.-2147483547. A code the table lacks (157, 0) comes back as it was. So does any text
// that is not a plain, optionally negative decimal within 32 bits: a sign of +, a leading space,
// 1-2 or 2147483648.
TEST(OptionsKeys, LegacyToCurrent) {
  struct Case {
    const char* value;
    const char* converted;
  };
  const Case cases[] = {
      {"17", "key.keyboard.w"},
      {"57", "key.keyboard.space"},
      {"203", "key.keyboard.left"},
      {"-100", "key.mouse.1"},
      {"-97", "key.mouse.4"},
      {"157", "157"},
      {"0", "0"},
      {"", ""},
      {"-", "-"},
      {"1-2", "1-2"},
      {"+17", "+17"},
      {" 17", " 17"},
      {"2147483648", "2147483648"},
      {"-2147483648", "key.mouse.-2147483547"},
      {"key.keyboard.w", "key.keyboard.w"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_value_to_current(c.value), c.converted) << c.value;
}

// The source is legacy and the target current. The target keeps its lines and their order, and
// each target key also in the source takes the source's value, converted: 17 becomes
// key.keyboard.w. Keys match after trimming spaces, so "  key_key.chat : x" is rewritten. Both
// resource-pack lines and the colonless line stay as the target had them, and onlySource is
// dropped.
TEST(OptionsMerge, OldToNewConvertsBindingsAndKeepsTheRest) {
  const std::string source =
      "version:1343\nkey_key.forward:17\nkey_key.attack:-100\nkey_key.chat:157\n"
      "resourcePacks:[\"a.zip\"]\nincompatibleResourcePacks:[]\nfov:0.5\nonlySource:1\n";
  const std::string target =
      "version:3465\nkey_key.forward:key.keyboard.z\nkey_key.attack:key.mouse.left\n  key_key.chat : x\n"
      "resourcePacks:[\"vanilla\"]\nincompatibleResourcePacks:[\"b\"]\nnote without colon\nfov:1.0";
  OptionsMerge merged = merge_options(source, true, target, false);
  EXPECT_EQ(merged.text,
            "version:1343\nkey_key.forward:key.keyboard.w\nkey_key.attack:key.mouse.1\nkey_key.chat:157\n"
            "resourcePacks:[\"vanilla\"]\nincompatibleResourcePacks:[\"b\"]\nnote without colon\nfov:0.5");
  // count is the number of target lines that took a source value: version, the three bindings and
  // fov, so 5.
  EXPECT_EQ(merged.count, 5u);
}

// Towards a legacy target, names with a code become numbers. key.mouse.left and
// key.keyboard.unknown have no code and keep their names. The target's CRLF endings come out as
// LF.
TEST(OptionsMerge, NewToOldConvertsTowardsCodes) {
  const std::string source =
      "key_key.sneak:key.keyboard.left.shift\nkey_key.pickItem:key.mouse.4\nkey_key.use:key.mouse.left\n"
      "key_key.drop:key.keyboard.unknown\n";
  const std::string target = "key_key.sneak:42\r\nkey_key.pickItem:-98\r\nkey_key.use:-99\r\nkey_key.drop:16\r\n";
  OptionsMerge merged = merge_options(source, false, target, true);
  EXPECT_EQ(merged.text,
            "key_key.sneak:42\nkey_key.pickItem:-97\nkey_key.use:key.mouse.left\nkey_key.drop:key.keyboard.unknown\n");
  EXPECT_EQ(merged.count, 4u);
}

// With both sides in the same notation, values pass unconverted. Of the two source gamma lines the
// last one, 0.9, is used, and it replaces each of the target's two gamma lines, so with the jump
// binding the count is 3.
TEST(OptionsMerge, SameNotationCopiesAsIsAndLastSourceLineWins) {
  const std::string source = "key_key.jump:key.keyboard.space\ngamma:0.2\ngamma:0.9\n";
  const std::string target = "gamma:0.5\nkey_key.jump:key.keyboard.j\ngamma:0.6\n";
  OptionsMerge merged = merge_options(source, false, target, false);
  EXPECT_EQ(merged.text, "gamma:0.9\nkey_key.jump:key.keyboard.space\ngamma:0.9\n");
  EXPECT_EQ(merged.count, 3u);
}

// With no key in common, the target text comes back unchanged and the count is 0.
TEST(OptionsMerge, NothingInCommon) {
  OptionsMerge merged = merge_options("a:1\n", false, "b:2\nresourcePacks:[]\n", false);
  EXPECT_EQ(merged.count, 0u);
  EXPECT_EQ(merged.text, "b:2\nresourcePacks:[]\n");
}

// Packs come only from a line whose trimmed key is exactly resourcePacks, followed by a
// well-formed list and nothing more. Surrounding spaces and CRLF are accepted, but a space before
// the colon or trailing text gives none. A malformed resourcePacks line gives no packs even when a
// later line is well formed. incompatibleResourcePacks is never taken for it.
TEST(ScanOptionsLines, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> packs;
  } cases[] = {
      {"\xEF\xBB\xBFresourcePacks:[\"vanilla\",\"file/a.zip\"]\nlang:fr_fr", {"vanilla", "file/a.zip"}},
      {"lang:fr\r\nresource_packs:[]\r\n", {}},
      {"resourcePacks:not a list\nresourcePacks:[\"a\"]", {}},
      {"resourcePacks :[\"a\"]", {}},
      {"  resourcePacks:[\"x\"]  \r\n", {"x"}},
      {"incompatibleResourcePacks:[\"z\"]\nresourcePacks:[\"y\"]", {"y"}},
      {"resourcePacks:[\"a\"] junk", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_options_lines(c.text), c.packs) << c.text;
}

}  // namespace
