// The server list ping's pieces without a network: VarInt, protocol numbers, legacy texts.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/codec.hpp"
#include "server_status/server_ping.hpp"
#include "status_fakes.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"

namespace pellux::server_status {
namespace {

using testing::varint;

// Reads a VarInt from `bytes`; running out of bytes fails with "fin".
Result<std::int32_t> varint_of(const std::string& bytes) {
  // `at` is captured by reference, so each call of the source yields the next byte until the
  // string runs out.
  std::size_t at = 0;
  return read_varint([&]() -> Result<std::uint8_t> {
    if (at >= bytes.size()) return fail("fin");
    return static_cast<std::uint8_t>(bytes[at++]);
  });
}

// Seven bits go in each byte, lowest first, with the high bit marking that more follows: 128 is
// 0x80 0x01. A negative value is written as its 32-bit two's complement and takes five bytes: -1
// is FF FF FF FF 0F.
TEST(VarInt, WritesAndReadsBackEachValue) {
  struct Row {
    std::int32_t value;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {0, std::string(1, '\x00')},
      {1, "\x01"},
      {127, "\x7F"},
      {128, "\x80\x01"},
      {255, "\xFF\x01"},
      {765, "\xFD\x05"},
      {25565, "\xDD\xC7\x01"},
      {2'000'000, "\x80\x89\x7A"},
      {INT_MAX, "\xFF\xFF\xFF\xFF\x07"},
      {-1, "\xFF\xFF\xFF\xFF\x0F"},
      {INT_MIN, "\x80\x80\x80\x80\x08"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(varint(row.value), row.bytes) << row.value;
    auto read = varint_of(row.bytes);
    ASSERT_TRUE(read) << row.value;
    EXPECT_EQ(*read, row.value);
  }
}

// Five bytes that all ask for a sixth are refused. A fifth byte keeps only its low four bits, so
// 0x7F there still gives -1.
TEST(VarInt, RefusesASixthByteAndDropsBitsPastThirtyTwo) {
  EXPECT_EQ(varint_of("\xFF\xFF\xFF\xFF\xFF\x01").error(), "VarInt Minecraft invalide.");
  EXPECT_EQ(varint_of("\x80\x80\x80\x80\x80").error(), "VarInt Minecraft invalide.");
  EXPECT_EQ(*varint_of("\xFF\xFF\xFF\xFF\x7F"), -1);  // high bits of the fifth byte dropped
  EXPECT_EQ(varint_of("\xFF\xFF").error(), "fin");     // the source's own failure
}

// The whole table against minecraft-data 3.119.0 (npm), data/pc/common/protocolVersions.json:
// the entries of the 41 release versions that the launcher knows, kept as published.
TEST(ProtocolTable, MatchesMinecraftData) {
  // The fixture holds exactly 41 rows; each row's "minecraftVersion" must map to its "version"
  // number.
  auto text = util::read_file_utf8(PELLUX_TEST_FIXTURES "/server_profiles/protocol-versions.json");
  ASSERT_TRUE(text) << text.error();
  auto rows = records::parse_tree(*text);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 41u);
  for (const auto& row : *rows) {
    std::string version = row["minecraftVersion"];
    EXPECT_EQ(protocol_for_version(version), row["version"].get<std::int32_t>()) << version;
  }
}

// Only exact texts match: surrounding spaces, suffixes, prefixes and unlisted releases all give
// -1.
TEST(ProtocolTable, AnyOtherTextHasNoNumber) {
  for (const char* version : {"", "1.12", "1.12.1", "1.8.9", "1.21.6", " 1.20.4", "1.20.4 ", "1.20.40", "1.20.",
                              "v1.20.4", "1.20.4-pre1"}) {
    EXPECT_EQ(protocol_for_version(version), -1) << '"' << version << '"';
  }
}

// Bytes are read as big-endian 16-bit units. A lone high or low surrogate becomes U+FFFD (EF BF BD
// in UTF-8), and a NUL unit is kept as a NUL byte.
TEST(Utf16, DecodesPairsAndReplacesLoneSurrogates) {
  struct Row {
    std::string bytes;
    std::string text;
  };
  const std::vector<Row> rows = {
      {std::string("\x00\x41\x00\xA7", 4), "A\xC2\xA7"},
      {std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"},      // one pair
      {std::string("\xD8\x3D\x00\x41", 4), "\xEF\xBF\xBD" "A"},      // high then a plain unit
      {std::string("\xDE\x00\xD8\x3D", 4), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low first, high last
      {std::string("\x00\x00", 2), std::string(1, '\0')},
  };
  for (const Row& row : rows) EXPECT_EQ(decode_utf16be(row.bytes), row.text);
}

// Counts come either from the NUL-separated fields after "§1" or from the last two section-sign
// fields. Only ASCII digits with an optional leading '+' are read. Spaces, '-', hex, values above
// 32 bits and full-width digits give 0, yet the text is still accepted.
TEST(LegacyText, ReadsBothFormsOfTheCounts) {
  using testing::legacy_text;
  struct Row {
    std::u16string text;
    std::uint32_t online;
    std::uint32_t max;
  };
  const std::vector<Row> rows = {
      {legacy_text(u"3", u"20"), 3, 20},
      {legacy_text(u"3", u"20") + u'\0' + u"extra", 3, 20},
      {u"Un serveur\u00A73\u00A720", 3, 20},
      {u"\u00A7aUn \u00A7lserveur\u00A73\u00A720", 3, 20},  // section signs inside the message
      {u"\u00A73\u00A720", 3, 20},
      {legacy_text(u"+5", u"20"), 5, 20},
      {legacy_text(u" 5", u"20 "), 0, 0},
      {legacy_text(u"-1", u"+"), 0, 0},
      {legacy_text(u"", u"4294967295"), 0, 4294967295u},
      {legacy_text(u"4294967296", u"0x10"), 0, 0},
      {legacy_text(u"\uFF13", u"20"), 0, 20},  // a full-width digit is no digit
  };
  for (const Row& row : rows) {
    // `substr(3)` drops the 0xFF byte and the two length bytes, leaving only the UTF-16 text.
    std::string bytes = testing::legacy_reply(row.text).substr(3);
    auto counts = read_legacy_text(decode_utf16be(bytes));
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_TRUE(counts->online);
    EXPECT_EQ(counts->playersOnline, row.online);
    EXPECT_EQ(counts->playersMax, row.max);
  }
}

// These texts are refused: one section sign before "20", none at all, a lone sign, and
// NUL-separated fields that do not start with "§1".
TEST(LegacyText, RefusesTextsWithoutCounts) {
  for (std::string_view text : {std::string_view("Un serveur\xC2\xA7" "20"), std::string_view("Un serveur"),
                                std::string_view("\xC2\xA7"), std::string_view("a\0b\0c\0d\0e", 9)}) {
    auto counts = read_legacy_text(text);
    ASSERT_FALSE(counts) << text;
    EXPECT_EQ(counts.error(), "Réponse legacy Minecraft illisible.");
  }
}

}  // namespace
}  // namespace pellux::server_status
