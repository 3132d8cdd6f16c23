/*
 * Checks the social records SocialUser, FriendEntry and SocialMessage, and vectors of them, read
 * from a parsed reply tree and written back with to_compact. The first test fixes the output
 * shape. Keys come out in field order with no spaces, extra input keys are dropped, and optional
 * skinUrl and direction are written as null when absent. The second test feeds broken inputs and
 * compares the exact error text. Where several keys are wrong, that text names the first wrong key
 * in byte order of the key names, not in the order the keys appear in the text.
 */
#include "records/social.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"

namespace pellux::records {
namespace {

using namespace testing;

// A complete message reply, used as-is in the first test and edited by msg_with for the refusals.
// Its readAt key does not appear in the written form.
const std::string kMessage =
    R"({"id":"41","senderUuid":"a","recipientUuid":"b","kind":"image","body":"","attachmentUrl":"https://s/i.png","createdAt":"2025-02-03 14:05:09","readAt":null})";

TEST(SocialRecords, ReadFromTheReplyTreeAndWriteBackCompact) {
  // The second user lists keys out of order and omits skinUrl, and the first has an extra
  // lastSeen. On write, keys follow field order, skinUrl becomes null and lastSeen is gone.
  auto users = tree_ok<std::vector<SocialUser>>(
      R"([{"uuid":"u1","username":"Alex","skinUrl":"https://t/1","online":true,"lastSeen":5},
          {"online":false,"username":"Steve","uuid":"u2"}])");
  EXPECT_EQ(to_compact(users),
            R"([{"uuid":"u1","username":"Alex","skinUrl":"https://t/1","online":true},)"
            R"({"uuid":"u2","username":"Steve","skinUrl":null,"online":false}])");
  EXPECT_EQ(to_compact(tree_ok<SocialUser>(R"({"uuid":"u","username":"n","skinUrl":null,"online":false})")),
            R"({"uuid":"u","username":"n","skinUrl":null,"online":false})");

  // The second entry's user is an array in field order (uuid, username, skinUrl, online). The
  // third entry omits direction. Both a null and an absent direction are written back as null.
  auto friends = tree_ok<std::vector<FriendEntry>>(
      R"([{"user":{"uuid":"u1","username":"Alex","online":true},"status":"pending","direction":"incoming"},
          {"user":["u2","Steve",null,false],"status":"accepted","direction":null},
          {"user":{"uuid":"u3","username":"Zoe","online":false},"status":"blocked"}])");
  EXPECT_EQ(to_compact(friends),
            R"([{"user":{"uuid":"u1","username":"Alex","skinUrl":null,"online":true},"status":"pending","direction":"incoming"},)"
            R"({"user":{"uuid":"u2","username":"Steve","skinUrl":null,"online":false},"status":"accepted","direction":null},)"
            R"({"user":{"uuid":"u3","username":"Zoe","skinUrl":null,"online":false},"status":"blocked","direction":null}])");

  auto message = tree_ok<SocialMessage>(kMessage);
  EXPECT_EQ(to_compact(message),
            R"({"id":"41","senderUuid":"a","recipientUuid":"b","kind":"image","body":"","attachmentUrl":"https://s/i.png","createdAt":"2025-02-03 14:05:09"})");
  // The array form has seven slots in field order. attachmentUrl is null here and reads as
  // nullopt.
  auto arrayed = tree_ok<SocialMessage>(R"(["42","a","b","text","salut",null,"2025-02-03 14:06:00"])");
  EXPECT_EQ(arrayed.attachmentUrl, std::nullopt);
  // A vector writes as its elements' compact forms joined by commas inside brackets.
  EXPECT_EQ(to_compact(std::vector<SocialMessage>{message, arrayed}),
            "[" + to_compact(message) + "," + to_compact(arrayed) + "]");
  EXPECT_EQ(to_compact(tree_ok<std::vector<SocialMessage>>("[]")), "[]");
}

TEST(SocialRecords, RefusalsNameTheFirstWrongKeyInByteOrder) {
  struct Case {
    std::string family;
    std::string text;
    std::string message;
  };
  // Replaces the first occurrence of `from` in kMessage. `from` must occur, since find returning
  // npos makes std::string::replace throw out_of_range.
  auto msg_with = [](const std::string& from, const std::string& to) {
    std::string m = kMessage;
    m.replace(m.find(from), from.size(), to);
    return m;
  };
  // Array forms must match the field count exactly: too few names the struct and its count, too
  // many asks for fewer elements. The two-message case shows that a good first element doesn't
  // hide an error in the second.
  const Case cases[] = {
      {"users", R"([{"uuid":"u","username":"n"}])", "missing field `online`"},
      {"user", R"({"uuid":"u","username":"n","online":1})", "invalid type: integer `1`, expected a boolean"},
      {"user", R"({"uuid":null,"username":"n","online":true})", "invalid type: null, expected a string"},
      // `username` sorts before `uuid`.
      {"user", R"({"uuid":2,"username":1,"online":true})", "invalid type: integer `1`, expected a string"},
      {"user", R"(["u","n",null])", "invalid length 3, expected struct SocialUser with 4 elements"},
      {"user", R"(["u","n",null,true,1])", "invalid length 5, expected fewer elements in array"},
      {"user", "null", "invalid type: null, expected struct SocialUser"},
      {"friends", R"([{"user":{"uuid":"u","online":true},"status":"pending"}])", "missing field `username`"},
      {"friends", R"([{"user":null,"status":"pending"}])", "invalid type: null, expected struct SocialUser"},
      {"friends", R"([{"user":{"uuid":"u","username":"n","online":true}}])", "missing field `status`"},
      {"friends", R"({"friends":[]})", "invalid type: map, expected a sequence"},
      {"messages", "[" + kMessage + "," + msg_with(R"("id":"41")", R"("id":12)") + "]",
       "invalid type: integer `12`, expected a string"},
      {"messages", "[" + msg_with(R"("createdAt":"2025-02-03 14:05:09",)", "") + "]", "missing field `createdAt`"},
      {"messages", R"([["1","a","b","text","x",null]])", "invalid length 6, expected struct SocialMessage with 7 elements"},
      {"messages", R"([["1","a","b","text","x",null,"t",null]])", "invalid length 8, expected fewer elements in array"},
      {"messages", "null", "invalid type: null, expected a sequence"},
  };
  // Families are distinct strings, so exactly one branch sets got. An unknown family would leave
  // got empty and fail the comparison.
  for (const auto& c : cases) {
    std::string got;
    if (c.family == "users") got = tree_error<std::vector<SocialUser>>(c.text);
    if (c.family == "user") got = tree_error<SocialUser>(c.text);
    if (c.family == "friends") got = tree_error<std::vector<FriendEntry>>(c.text);
    if (c.family == "messages") got = tree_error<std::vector<SocialMessage>>(c.text);
    EXPECT_EQ(got, c.message) << c.text;
  }
}

}  // namespace
}  // namespace pellux::records
