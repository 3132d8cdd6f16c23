// Profile, search and friends: what each command sends and how the reply's data is read.
#include <gtest/gtest.h>

#include <functional>

#include "records/codec.hpp"
#include "social/client.hpp"
#include "social/friends.hpp"
#include "social_fixture.hpp"

namespace pellux::social {
namespace {

using pellux::testing::Reply;

using FriendsTest = SocialTest;

// Each command run with the answer written as the page gets it.
const std::map<std::string, std::function<Result<std::string>(const std::string& arg)>> kCommands = {
    {"me", [](const std::string&) -> Result<std::string> {
       // Every command acts for the uuid "a". The "!" cases below show that a failed call's text
       // comes back as the lambda's error.
       PELLUX_TRY(auto user, social_me("a"));
       // The decoded record is written back compactly, so the answer holds only the record's own
       // fields in their order. For example, the reply's extra "email" is gone and the missing
       // "skinUrl" appears as null (see bea_out).
       return records::to_compact(user);
     }},
    {"search", [](const std::string& q) -> Result<std::string> {
       PELLUX_TRY(auto users, social_search("a", q));
       return records::to_compact(users);
     }},
    {"friends", [](const std::string&) -> Result<std::string> {
       PELLUX_TRY(auto friends, social_friends("a"));
       return records::to_compact(friends);
     }},
    {"friend_request", [](const std::string& t) -> Result<std::string> {
       // The write commands answer the literal "true" once the call succeeds. Any data in the
       // reply is not read, as the cases with data [1,"x"] and data null show.
       PELLUX_CHECK(social_friend_request("a", t));
       return std::string("true");
     }},
    {"friend_accept", [](const std::string& t) -> Result<std::string> {
       PELLUX_CHECK(social_friend_accept("a", t));
       return std::string("true");
     }},
    {"friend_remove", [](const std::string& t) -> Result<std::string> {
       PELLUX_CHECK(social_friend_remove("a", t));
       return std::string("true");
     }},
};

TEST_F(FriendsTest, ReadsEachReplyByItsRecord) {
  // The session is written straight into the credential store with no sign-in, so every call goes
  // out with it. The token also joins the fixture's secrets, which no log line may hold.
  store_session("a", "tok-a");
  // A full record with an extra "email" and no "skinUrl"; bea_out is what it becomes once decoded
  // and written back.
  const nlohmann::json bea = {{"uuid", "b"}, {"username", "Bea"}, {"online", true}, {"email", "b@x"}};
  struct Case {
    std::string action, arg;
    std::string reply;        // the service's whole body
    std::string sent_data;    // the data object sent
    std::string answer;       // the page's answer, or the error text after "!"
  };
  const std::string bea_out = R"({"uuid":"b","username":"Bea","skinUrl":null,"online":true})";
  // Expected failure texts are taken from the decoder itself rather than written out, so they
  // follow whatever records::from_tree says for null or for a field of the wrong type.
  const std::string null_record = "!" + records::from_tree<records::SocialUser>(nullptr).error();
  // The cases show several rules. A user may come as an array in field order. Search text is sent
  // unchanged, spaces included. A missing data fails with the decoder's text. Friend entries drop
  // unknown fields and fill "direction" with null. One bad entry fails the whole list. "ok":false
  // answers the "error" text, while "ok":true ignores any "error".
  const Case cases[] = {
      {"me", "", R"({"ok":true,"data":)" + bea.dump() + "}", "{}", bea_out},
      {"me", "", R"({"ok":true,"data":["b","Bea","https://s/b.png",false]})", "{}",
       R"({"uuid":"b","username":"Bea","skinUrl":"https://s/b.png","online":false})"},
      {"me", "", R"({"ok":true})", "{}", null_record},
      {"me", "", R"({"ok":true,"data":{"uuid":"b","username":7,"online":true}})", "{}",
       "!" + records::from_tree<records::SocialUser>(nlohmann::json{{"uuid", "b"}, {"username", 7}, {"online", true}})
                 .error()},
      {"search", "  Al ", R"({"ok":true,"data":[]})", R"({"q":"  Al "})", "[]"},
      {"search", "", R"({"ok":true,"data":[)" + bea.dump() + "," + bea.dump() + "]}", R"({"q":""})",
       "[" + bea_out + "," + bea_out + "]"},
      {"search", "x", R"({"ok":true})", R"({"q":"x"})", "!invalid type: null, expected a sequence"},
      {"search", "x", R"({"ok":true,"data":{}})", R"({"q":"x"})",
       "!" + records::from_tree<std::vector<records::SocialUser>>(nlohmann::json::object()).error()},
      {"friends", "", R"({"ok":true,"data":[{"user":)" + bea.dump() + R"(,"status":"accepted","extra":1}]})", "{}",
       R"([{"user":)" + bea_out + R"(,"status":"accepted","direction":null}])"},
      {"friends", "", R"({"ok":true,"data":[{"user":)" + bea.dump() + R"(,"status":"pending"},{"status":"x"}]})",
       "{}", "!" + records::from_tree<records::FriendEntry>(nlohmann::json{{"status", "x"}}).error()},
      {"friend_request", "b", R"({"ok":true})", R"({"targetUuid":"b"})", "true"},
      {"friend_request", "a", R"({"ok":true,"data":[1,"x"]})", R"({"targetUuid":"a"})", "true"},
      {"friend_accept", " B ", R"({"ok":true,"data":null})", R"({"targetUuid":" B "})", "true"},
      {"friend_remove", "z", R"({"ok":false,"error":"Ami introuvable"})", R"({"targetUuid":"z"})",
       "!Ami introuvable"},
      {"friend_remove", "z", R"({"ok":true,"error":"ignored"})", R"({"targetUuid":"z"})", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.reply);
    // Clearing the log keeps the one-request check below to this case alone.
    social.server().clear_log();
    // The fake answers this action with the case's body as given, whatever the request holds.
    social.override_action(c.action, Reply::json_text(c.reply));
    auto answer = kCommands.at(c.action)(c.arg);
    if (c.answer.starts_with("!")) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.answer.substr(1));
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, c.answer);
    }
    auto sent = social.requests(c.action);
    ASSERT_EQ(sent.size(), 1u);
    // The request wraps the data object under the action's name, e.g.
    // {"action":"search","data":{"q":"x"}}. Commands without an argument send an empty object.
    EXPECT_EQ(sent[0].body, R"({"action":")" + c.action + R"(","data":)" + c.sent_data + "}");
  }
}

// No session is stored here, so each command must fail with kSessionMissingText before it opens
// any connection.
TEST_F(FriendsTest, WithoutASessionNoCommandSendsAnything) {
  for (const auto& [action, run] : kCommands) {
    EXPECT_EQ(run("b").error(), kSessionMissingText) << action;
  }
  EXPECT_EQ(social.server().request_count(), 0u);
}

TEST_F(FriendsTest, TwoPlayersBecomeFriendsThroughTheFake) {
  // Each add_account saves an index holding only that account as the active one, so each
  // social_login signs in the account just added.
  add_account("b", "Bea", "mc-b");
  ASSERT_TRUE(social_login().ok());
  add_account("a", "Alex", "mc-a");
  ASSERT_TRUE(social_login().ok());
  // The fake's search finds b from the partial text "be".
  auto found = kCommands.at("search")("be");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, R"([{"uuid":"b","username":"Bea","skinUrl":null,"online":true}])");
  ASSERT_TRUE(social_friend_request("a", "b").ok());
  // An outgoing request cannot be accepted by its sender. The fake answers "Demande introuvable"
  // until the receiver, b, accepts.
  EXPECT_EQ(social_friend_accept("a", "b").error(), "Demande introuvable");
  ASSERT_TRUE(social_friend_accept("b", "a").ok());
  auto friends = social_friends("a");
  ASSERT_TRUE(friends.ok()) << friends.error();
  ASSERT_EQ(friends->size(), 1u);
  EXPECT_EQ((*friends)[0].status, "accepted");
  // Seen from a, the accepted friendship keeps the direction "outgoing" because a sent the
  // request.
  EXPECT_EQ((*friends)[0].direction, "outgoing");
  // The receiver can remove the friendship too, and the removal empties a's list.
  ASSERT_TRUE(social_friend_remove("b", "a").ok());
  EXPECT_TRUE(social_friends("a")->empty());
}

}  // namespace
}  // namespace pellux::social
