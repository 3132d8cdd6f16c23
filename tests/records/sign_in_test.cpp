/*
 * Checks the sign-in reply records. XboxToken, McLogin and McProfile are read from JSON text
 * through text_ok and text_error, and OAuthToken is read from a parsed value tree through tree_ok,
 * tree_error and read_oauth_token. Successful reads are checked field by field. For text reads,
 * each failure must match exactly: the bare message plus a position suffix built by at_end or
 * at_after. Tree reads carry no position. The cases fix which keys are required, which fields
 * accept null or absence, that unknown keys are skipped, and that some records may also arrive as
 * fixed-length arrays.
 */
#include "records/sign_in.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "records/json_text.hpp"

namespace pellux::records {
namespace {

using namespace testing;

TEST(SignInReplies, XboxTokenReadsCapitalisedKeysAndSkipsOthers) {
  // Keys are capitalised as in the reply. The first xui entry lacks xid, and the second carries an
  // extra agg key, which must be skipped rather than refused.
  auto token = text_ok<XboxToken>(
      R"({"IssueInstant":"2024-01-01T00:00:00Z","Token":"user-token",
          "DisplayClaims":{"xui":[{"uhs":"early"},{"uhs":"hash","xid":"2535","agg":"Adult"}]}})");
  EXPECT_EQ(token.Token, "user-token");
  ASSERT_TRUE(token.DisplayClaims && token.DisplayClaims->xui);
  ASSERT_EQ(token.DisplayClaims->xui->size(), 2u);
  EXPECT_EQ(token.DisplayClaims->xui->back().uhs, "hash");
  EXPECT_EQ(token.DisplayClaims->xui->back().xid, "2535");
  // A key absent from a user entry reads as nullopt, not as an empty string.
  EXPECT_EQ(token.DisplayClaims->xui->front().xid, std::nullopt);

  // XSTS reply without claims, and claims whose xui is null or empty.
  EXPECT_FALSE(text_ok<XboxToken>(R"({"Token":"xsts"})").DisplayClaims);
  // An explicit null DisplayClaims and an absent one both give an empty optional, so the two can't
  // be told apart afterwards.
  EXPECT_FALSE(text_ok<XboxToken>(R"({"Token":"x","DisplayClaims":null})").DisplayClaims);
  // A null xui and an empty xui array stay distinct: the first leaves the optional empty, the
  // second gives an engaged but empty vector.
  auto no_xui = text_ok<XboxToken>(R"({"Token":"x","DisplayClaims":{"xui":null}})");
  ASSERT_TRUE(no_xui.DisplayClaims);
  EXPECT_FALSE(no_xui.DisplayClaims->xui);
  auto empty_xui = text_ok<XboxToken>(R"({"Token":"x","DisplayClaims":{"xui":[]}})");
  ASSERT_TRUE(empty_xui.DisplayClaims && empty_xui.DisplayClaims->xui);
  EXPECT_TRUE(empty_xui.DisplayClaims->xui->empty());
  // Claims and user entries may be empty objects.
  auto bare = text_ok<XboxToken>(R"({"Token":"x","DisplayClaims":{"xui":[{}]}})");
  // Even uhs is optional inside a user entry, so an empty object reads without error.
  EXPECT_FALSE(bare.DisplayClaims->xui->back().uhs);
}

TEST(SignInReplies, TextReaderFailuresCarryTheirPosition) {
  struct Case {
    std::string text;
    std::string message;   // without the position
    std::string position;  // " at line 1 column N"
  };
  // Lower-case keys don't match the capitalised fields, so Token counts as missing. The error is
  // only known once the object closes, hence a position at the end of the text.
  const std::string lower = R"({"token":"a","displayClaims":{}})";
  // A repeated key is refused rather than overwritten. The position lands just after the second
  // key name, before its colon.
  const std::string dup = R"({"Token":"a","Token":"b"})";
  // For a map where a sequence belongs, the position is right after the colon, at the start of the
  // wrong value. For the wrong uhs below, it is after the whole value `7`.
  const std::string claims_list = R"({"Token":"a","DisplayClaims":{"xui":{}}})";
  const std::string bad_uhs = R"({"Token":"a","DisplayClaims":{"xui":[{"uhs":7}]}})";
  const Case cases[] = {
      {lower, "missing field `Token`", at_end(lower)},
      {dup, "duplicate field `Token`", at_after(dup, R"({"Token":"a","Token")")},
      {claims_list, "invalid type: map, expected a sequence", at_after(claims_list, R"("xui":)")},
      {bad_uhs, "invalid type: integer `7`, expected a string", at_after(bad_uhs, R"("uhs":7)")},
  };
  // The raw text is streamed on failure so the failing case names its input.
  for (const auto& c : cases) EXPECT_EQ(text_error<XboxToken>(c.text), c.message + c.position) << c.text;
}

TEST(SignInReplies, McLoginExpiryIsAnOptionalUnsignedInteger) {
  // username and token_type must not cause an error; only access_token and expires_in are checked.
  auto login = text_ok<McLogin>(R"({"username":"x","access_token":"mc","expires_in":86400,"token_type":"Bearer"})");
  EXPECT_EQ(login.access_token, "mc");
  EXPECT_EQ(login.expires_in, 86400u);
  // expires_in absent and expires_in null both read as nullopt.
  EXPECT_EQ(text_ok<McLogin>(R"({"access_token":"mc"})").expires_in, std::nullopt);
  EXPECT_EQ(text_ok<McLogin>(R"({"access_token":"mc","expires_in":null})").expires_in, std::nullopt);

  struct Case {
    std::string text;
    std::string message;
    std::string after;
  };
  // Each wrong expires_in is reported just after its token. A float is a type error even with a
  // whole value such as 86400.0, worded through detail::describe_float. A negative integer is a
  // value error against u64. A numeric string is not converted.
  const Case cases[] = {
      {R"({"access_token":"mc","expires_in":86400.0})",
       "invalid type: " + detail::describe_float(86400.0) + ", expected u64", "86400.0"},
      {R"({"access_token":"mc","expires_in":-1})", "invalid value: integer `-1`, expected u64", "-1"},
      {R"({"access_token":"mc","expires_in":"86400"})", R"(invalid type: string "86400", expected u64)",
       R"("86400")"},
      {R"({"access_token":null})", "invalid type: null, expected a string", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<McLogin>(c.text), c.message + at_after(c.text, c.after)) << c.text;
  }
  const std::string none = R"({"expires_in":1})";
  // A missing required key is only found when the object closes, so the position is the end of the
  // text.
  EXPECT_EQ(text_error<McLogin>(none), "missing field `access_token`" + at_end(none));
}

TEST(SignInReplies, McProfileSkinsInEveryForm) {
  // Skins in object form with extra keys such as alias, next to an empty capes array, must all
  // read without error.
  auto profile = text_ok<McProfile>(
      R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","capes":[],
          "skins":[{"id":"s1","state":"INACTIVE","url":"https://textures/1","variant":"CLASSIC"},
                   {"id":"s2","state":"ACTIVE","url":"https://textures/2","variant":"SLIM","alias":"x"}]})");
  EXPECT_EQ(profile.id, "069a79f444e94726a5befca90e38aaf5");
  EXPECT_EQ(profile.name, "Notch");
  ASSERT_TRUE(profile.skins);
  ASSERT_EQ(profile.skins->size(), 2u);
  EXPECT_EQ(profile.skins->back().url, "https://textures/2");
  EXPECT_EQ(profile.skins->back().state, "ACTIVE");
  EXPECT_EQ(profile.skins->back().variant, "SLIM");

  // skins absent or null leaves the optional empty.
  EXPECT_FALSE(text_ok<McProfile>(R"({"id":"i","name":"n"})").skins);
  EXPECT_FALSE(text_ok<McProfile>(R"({"id":"i","name":"n","skins":null})").skins);

  // A skin in its array form, with nothing but its url.
  auto arrayed = text_ok<McProfile>(R"({"id":"i","name":"n","skins":[[null,"https://t/3",null,null]]})");
  // A skin given as an array fills fields by position. Here only the second slot, url, is set, and
  // null slots read as nullopt.
  ASSERT_TRUE(arrayed.skins);
  EXPECT_EQ(arrayed.skins->at(0).id, std::nullopt);
  EXPECT_EQ(arrayed.skins->at(0).url, "https://t/3");
  EXPECT_EQ(arrayed.skins->at(0).variant, std::nullopt);

  // One skin without url fails the whole profile, at the end of that skin.
  const std::string no_url = R"({"id":"i","name":"n","skins":[{"id":"s1","url":"u1"},{"id":"s2"}]})";
  // The first skin reads fine, so the error position is right after the second skin's closing
  // brace, not the end of the whole text.
  EXPECT_EQ(text_error<McProfile>(no_url), "missing field `url`" + at_after(no_url, R"({"id":"s2"})"));
  // Required keys are looked for in declaration order.
  const std::string empty = "{}";
  // Both id and name are missing, but only id is reported.
  EXPECT_EQ(text_error<McProfile>(empty), "missing field `id`" + at_end(empty));
  const std::string short_skin = R"({"id":"i","name":"n","skins":[[null]]})";
  // A one-slot skin array is too short. The length error is raised when the inner array closes, so
  // the position is just after `[[null]`.
  EXPECT_EQ(text_error<McProfile>(short_skin),
            "invalid length 1, expected struct Skin with 4 elements" + at_after(short_skin, "[[null]"));
}

TEST(SignInReplies, OAuthTokenFromTheValueTree) {
  // token_type, scope and expires_in are extra keys and are skipped.
  auto token = tree_ok<OAuthToken>(
      R"({"token_type":"Bearer","scope":"XboxLive.signin offline_access","expires_in":3600,
          "access_token":"ms-access","refresh_token":"ms-refresh"})");
  EXPECT_EQ(token.access_token, "ms-access");
  EXPECT_EQ(token.refresh_token, "ms-refresh");
  EXPECT_EQ(tree_ok<OAuthToken>(R"({"access_token":"a","refresh_token":null})").refresh_token, std::nullopt);
  // In array form, access_token is the first slot and refresh_token the second.
  auto arrayed = tree_ok<OAuthToken>(R"(["a","r"])");
  EXPECT_EQ(arrayed.access_token, "a");
  EXPECT_EQ(arrayed.refresh_token, "r");

  // Two slots is the only accepted array length. One slot gives a length error naming the struct
  // and its count, three gives the "fewer elements" wording. A bare number or string where the
  // struct belongs names the expected struct.
  const std::pair<std::string, std::string> failures[] = {
      {"{}", "missing field `access_token`"},
      {R"({"access_token":5})", "invalid type: integer `5`, expected a string"},
      // Keys are visited in byte order: access_token before refresh_token.
      {R"({"refresh_token":1,"access_token":2})", "invalid type: integer `2`, expected a string"},
      {R"(["a"])", "invalid length 1, expected struct OAuthToken with 2 elements"},
      {R"(["a","r",null])", "invalid length 3, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct OAuthToken"},
      {R"("text")", R"(invalid type: string "text", expected struct OAuthToken)"},
  };
  for (const auto& [text, message] : failures) EXPECT_EQ(tree_error<OAuthToken>(text), message) << text;
  // read_oauth_token can be called directly on a value tree and gives the same message as
  // tree_error for an empty object.
  auto direct = read_oauth_token(nlohmann::json::object());
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), "missing field `access_token`");
}

}  // namespace
}  // namespace pellux::records
