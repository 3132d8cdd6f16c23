/*
 * Cloud skin service replies are read from JSON text: skins, folders, login and current user. The
 * result lists they hold are then written as compact JSON. Reading skips keys the records do not
 * define. An absent optional field is written back as null, and `createdAt` is kept as a signed
 * 64-bit integer. A single bad element makes the whole reply fail. Expected error positions are
 * derived with `at_after` from a marked substring of the text.
 */
#include "records/cloud_skins.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"
#include "records/json_text.hpp"

namespace pellux::records {
namespace {

using namespace testing;

TEST(CloudSkinRecords, RepliesReadAndResultsWriteCompact) {
  // Each reply mixes in an unknown `id` and `count`, a missing `folderId` and both `createdAt`
  // extremes that i64 can hold, including -5 and 0. Non-ASCII names must come back unchanged.
  auto skins = text_ok<SkinsReply>(
      R"({"skins":[
        {"id":99,"filename":"a1.png","name":"Été","model":"alex","url":"https://s/a1.png","createdAt":-5,"folderId":"f1"},
        {"filename":"b2.png","name":"B","model":"steve","url":"https://s/b2.png","createdAt":0,"folderId":null},
        {"filename":"c3.png","name":"C","model":"steve","url":"https://s/c3.png","createdAt":9223372036854775807}],
        "count":3})");
  EXPECT_EQ(to_compact(skins.skins),
            R"([{"filename":"a1.png","name":"Été","model":"alex","url":"https://s/a1.png","createdAt":-5,"folderId":"f1"},)"
            R"({"filename":"b2.png","name":"B","model":"steve","url":"https://s/b2.png","createdAt":0,"folderId":null},)"
            R"({"filename":"c3.png","name":"C","model":"steve","url":"https://s/c3.png","createdAt":9223372036854775807,"folderId":null}])");
  EXPECT_EQ(to_compact(text_ok<SkinsReply>(R"({"skins":[]})").skins), "[]");
  // A nested record given in array form reads the same way, and the i64 minimum survives the round
  // trip.
  EXPECT_EQ(to_compact(
                text_ok<SkinReply>(R"({"skin":["d.png","D","alex","https://s/d.png",-9223372036854775808,null]})").skin),
            R"({"filename":"d.png","name":"D","model":"alex","url":"https://s/d.png","createdAt":-9223372036854775808,"folderId":null})");

  // `coverUrl` may be left out and is then written as null.
  auto folders = text_ok<FoldersReply>(
      R"({"folders":[{"id":"f1","name":"PvP","coverUrl":"https://s/c.png","createdAt":1700000000},
                     {"id":"f2","name":"Vide","createdAt":1}]})");
  EXPECT_EQ(to_compact(folders.folders),
            R"([{"id":"f1","name":"PvP","coverUrl":"https://s/c.png","createdAt":1700000000},)"
            R"({"id":"f2","name":"Vide","coverUrl":null,"createdAt":1}])");
  EXPECT_EQ(to_compact(text_ok<FolderReply>(R"({"folder":{"id":"f","name":"n","createdAt":2}})").folder),
            R"({"id":"f","name":"n","coverUrl":null,"createdAt":2})");

  // The token is read but only the user is serialized, so the written result holds id, username
  // and email.
  auto login = text_ok<LoginReply>(R"({"token":"secret","user":{"id":"1","username":"al","email":"a@b.fr"}})");
  EXPECT_EQ(login.token, "secret");
  EXPECT_EQ(serialize_pellux_user_result(login.user), R"({"id":"1","username":"al","email":"a@b.fr"})");
  EXPECT_EQ(text_ok<MeReply>(R"({"user":{"id":"1","username":"al","email":"e"}})").user.email, "e");
}

// Each case pairs a reply, in which one skin after a valid first skin is broken, with its message.
// `after` is the text whose end marks where the error is reported.
TEST(CloudSkinRecords, ABadElementRefusesTheWholeReply) {
  struct Case {
    std::string text;
    std::string message;
    std::string after;
  };
  // The shared prefix ends with a well-formed first skin, so every failure comes from the second
  // element.
  const std::string s = R"({"skins":[{"filename":"a","name":"A","model":"m","url":"u","createdAt":1},)";
  const Case cases[] = {
      {s + R"({"filename":"b","name":"B","model":"m","createdAt":1}]})", "missing field `url`",
       R"("model":"m","createdAt":1})"},
      {s + R"({"filename":"b","name":"B","model":"m","url":"u","createdAt":1.5}]})",
       "invalid type: " + detail::describe_float(1.5) + ", expected i64", "1.5"},
      {s + R"({"filename":"b","name":"B","model":"m","url":"u","createdAt":"17"}]})",
       R"(invalid type: string "17", expected i64)", R"("17")"},
      {s + R"({"filename":"b","name":"B","model":"m","url":"u","createdAt":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64", "9223372036854775808"},
      {s + R"({"filename":"b","name":"B","model":"m","url":"u","createdAt":1,"folderId":3}]})",
       "invalid type: integer `3`, expected a string", R"("folderId":3)"},
      {R"({"skins":null})", "invalid type: null, expected a sequence", "null"},
      {R"({"skins":[],"skins":[]})", "duplicate field `skins`", R"({"skins":[],"skins")"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<SkinsReply>(c.text), c.message + at_after(c.text, c.after)) << c.text;

  // An empty object is missing `skins`, and the column lands just after the closing brace.
  EXPECT_EQ(text_error<SkinsReply>("{}"), "missing field `skins` at line 1 column 2");
  const std::string no_email = R"({"token":"t","user":{"id":"1","username":"u"}})";
  EXPECT_EQ(text_error<LoginReply>(no_email), "missing field `email`" + at_after(no_email, R"("username":"u"})"));
  const std::string folder_no_date = R"({"folder":{"id":"f","name":"n"}})";
  EXPECT_EQ(text_error<FolderReply>(folder_no_date), "missing field `createdAt`" + at_after(folder_no_date, R"("n"})"));
  const std::string not_user = R"({"user":"x"})";
  // A value that is not an object, in a place where a record is expected, names the record type
  // `PelluxUser`.
  EXPECT_EQ(text_error<MeReply>(not_user), R"(invalid type: string "x", expected struct PelluxUser)" +
                                               at_after(not_user, R"("x")"));
}

}  // namespace
}  // namespace pellux::records
