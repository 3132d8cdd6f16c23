/*
 * Account records are read from JSON text and written back, and each case compares the `OK …` or
 * `ERR …` text that `via_text` gives. Reading takes a record either as an object or as an array in
 * field order. On output, optional fields are always written, as null when absent, in their
 * declared order. Failures carry serde-style messages with a line and a byte column. The index
 * file is written pretty, with two-space indentation, and the page forms are written compact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "record_test_util.hpp"
#include "records/account.hpp"

namespace pellux::records {
namespace {

using testing::Case;
using testing::via_text;

// This is the smallest accepted meta: `xuid` and `skinUrl` are left out, so `kMetaOut` shows them
// written back as null between `uuid` and `addedAt`.
const std::string kMeta =
    R"({"id":"p1","username":"Steve","uuid":"p1","addedAt":"a","lastRefreshAt":"r","minecraftExpiresAt":1700000000000})";
const std::string kMetaOut =
    R"({"id":"p1","username":"Steve","uuid":"p1","xuid":null,"skinUrl":null,"addedAt":"a","lastRefreshAt":"r","minecraftExpiresAt":1700000000000})";

// The expiry is the last value, so its number ends just before the closing brace. The prefix is 97
// bytes long, so the value starts at column 98.
std::string meta_with_expiry(const std::string& value) {
  return R"({"id":"p1","username":"Steve","uuid":"p1","addedAt":"a","lastRefreshAt":"r","minecraftExpiresAt":)" + value + "}";
}

// `kMetaOut.size() - 14` cuts off `1700000000000}` (13 digits plus the brace). Error columns point
// at the last byte of the bad number: `-1` ends at column 99, `1.5` at 100 and the 20-digit value
// at 117. An unknown leading key is skipped, and both 0 and the u64 maximum are kept. The array
// form needs all 8 elements, and 7 fails at the closing bracket in column 37.
TEST(AccountRecords, AccountMetaText) {
  const Case cases[] = {
      {kMeta, "OK " + kMetaOut},
      {R"({"newerKey":1,)" + kMeta.substr(1), "OK " + kMetaOut},
      {meta_with_expiry("0"), "OK " + kMetaOut.substr(0, kMetaOut.size() - 14) + "0}"},
      {meta_with_expiry("18446744073709551615"), "OK " + kMetaOut.substr(0, kMetaOut.size() - 14) + "18446744073709551615}"},
      {meta_with_expiry("-1"), "ERR invalid value: integer `-1`, expected u64 at line 1 column 99"},
      {meta_with_expiry("1.5"), "ERR invalid type: floating point `1.5`, expected u64 at line 1 column 100"},
      {meta_with_expiry("18446744073709551616"),
       "ERR invalid value: integer `18446744073709551616`, expected u64 at line 1 column 117"},
      {R"({"id":"p1","username":"Steve","uuid":"p1","addedAt":"a","lastRefreshAt":"r"})",
       "ERR missing field `minecraftExpiresAt` at line 1 column 76"},
      {R"(["p1","Steve","p1",null,null,"a","r",1700000000000])", "OK " + kMetaOut},
      {R"(["p1","Steve","p1",null,null,"a","r"])",
       "ERR invalid length 7, expected struct AccountMeta with 8 elements at line 1 column 37"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<AccountMeta>(c.input), c.expected) << c.input;
}

// `activeId` may be left out and reads as null, but `accounts` is required. A bad nested account
// fails the whole index, at the column inside that element where the field was found missing.
TEST(AccountRecords, AccountIndexText) {
  const Case cases[] = {
      {R"({"activeId":null,"accounts":[]})", R"(OK {"activeId":null,"accounts":[]})"},
      {R"({"accounts":[]})", R"(OK {"activeId":null,"accounts":[]})"},
      {R"({"activeId":"p1"})", "ERR missing field `accounts` at line 1 column 17"},
      {R"({"activeId":"p1","accounts":{}})", "ERR invalid type: map, expected a sequence at line 1 column 28"},
      {R"({"activeId":"p1","accounts":[)" + kMeta + R"(,{"id":"p2"}]})",
       "ERR missing field `username` at line 1 column 152"},
      {R"({"activeId":"p1","accounts":[)" + kMeta + "]}", R"(OK {"activeId":"p1","accounts":[)" + kMetaOut + "]}"},
      {R"(["p1",[]])", R"(OK {"activeId":"p1","accounts":[]})"},
      {R"(["p1"])", "ERR invalid length 1, expected struct AccountIndex with 2 elements at line 1 column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<AccountIndex>(c.input), c.expected) << c.input;
}

// A default index writes a null `activeId` and an empty `[]`. An added account nests one level
// deeper, with the same field order as `kMetaOut`.
TEST(AccountRecords, IndexFileIsPrettyWithNestedAccounts) {
  AccountIndex index;
  EXPECT_EQ(to_pretty(index), "{\n  \"activeId\": null,\n  \"accounts\": []\n}");
  auto meta = from_text<AccountMeta>(kMeta);
  ASSERT_TRUE(meta);
  index.activeId = "p1";
  index.accounts.push_back(*meta);
  EXPECT_EQ(to_pretty(index),
            "{\n"
            "  \"activeId\": \"p1\",\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"id\": \"p1\",\n"
            "      \"username\": \"Steve\",\n"
            "      \"uuid\": \"p1\",\n"
            "      \"xuid\": null,\n"
            "      \"skinUrl\": null,\n"
            "      \"addedAt\": \"a\",\n"
            "      \"lastRefreshAt\": \"r\",\n"
            "      \"minecraftExpiresAt\": 1700000000000\n"
            "    }\n"
            "  ]\n"
            "}");
}

// A repeated map key keeps its last value, so `s1` becomes "Bleu". Map values must be strings, and
// the one-field record also reads as a one-element array.
TEST(AccountRecords, SkinNames) {
  const Case cases[] = {
      {R"({"names":{"s1":"Rouge","s1":"Bleu","s2":"Vert"}})", R"(OK {"names":{"s1":"Bleu","s2":"Vert"}})"},
      {R"({"names":{}})", R"(OK {"names":{}})"},
      {R"({"names":{"s1":null}})", "ERR invalid type: null, expected a string at line 1 column 19"},
      {R"({"names":[]})", "ERR invalid type: sequence, expected a map at line 1 column 9"},
      {R"({})", "ERR missing field `names` at line 1 column 2"},
      {R"([{"a":"b"}])", R"(OK {"names":{"a":"b"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_text<SkinNames>(c.input), c.expected) << c.input;

  SkinNames names;
  // An empty map is written as `{}` on one line, and a filled one is written one entry per line.
  EXPECT_EQ(to_pretty(names), "{\n  \"names\": {}\n}");
  names.names = {{"s1", "Bleu"}, {"s2", "Vert"}};
  EXPECT_EQ(to_pretty(names), "{\n  \"names\": {\n    \"s1\": \"Bleu\",\n    \"s2\": \"Vert\"\n  }\n}");
}

TEST(AccountRecords, PageFormsAreCompact) {
  // The positional order is id, username, uuid, xuid, skinUrl, active, addedAt, lastRefreshAt, and
  // the compact output follows it with `active` between `skinUrl` and `addedAt`.
  Account account{"p1", "Steve", "p1", std::nullopt, "https://textures/x", true, "a", "r"};
  EXPECT_EQ(to_compact(account),
            R"({"id":"p1","username":"Steve","uuid":"p1","xuid":null,"skinUrl":"https://textures/x","active":true,"addedAt":"a","lastRefreshAt":"r"})");
  // Entries are given as id, url, variant, active, name, and an absent name is written as null.
  std::vector<MinecraftSkinEntry> skins{{"s1", "u1", "CLASSIC", true, std::nullopt}, {"u2", "u2", "SLIM", false, "Nom"}};
  EXPECT_EQ(to_compact(skins),
            R"([{"id":"s1","url":"u1","variant":"CLASSIC","active":true,"name":null},{"id":"u2","url":"u2","variant":"SLIM","active":false,"name":"Nom"}])");
}

}  // namespace
}  // namespace pellux::records
