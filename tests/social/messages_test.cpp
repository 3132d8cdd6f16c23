// Reading and sending a conversation's text: what each command sends, which bodies it decrypts,
// and that nothing leaves unencrypted.
#include <gtest/gtest.h>

#include "records/codec.hpp"
#include "social/credentials.hpp"
#include "social/e2ee.hpp"
#include "social/messages.hpp"
#include "social_fixture.hpp"
#include "util/base64.hpp"

namespace pellux::social {
namespace {

using pellux::testing::Reply;

class MessagesTest : public SocialTest {
 protected:
  // Both players sign in, which publishes each own key, and are made friends in the fake. Every
  // test here relies on that.
  void SetUp() override {
    SocialTest::SetUp();
    // Each sign-in publishes the player's own key.
    sign_in("a");
    sign_in("b");
    social.make_friends("a", "b");
  }

  // Builds a message as the service sends it. The recipient is the other of "a" and "b", and the
  // last digit of createdAt is the id, e.g. id "1" ends in ":01".
  nlohmann::json message(const std::string& id, const std::string& kind, const std::string& body,
                         const std::string& from = "b") {
    return {{"id", id},     {"senderUuid", from}, {"recipientUuid", from == "a" ? "b" : "a"},
            {"kind", kind}, {"body", body},       {"attachmentUrl", nullptr},
            {"createdAt", "2024-05-01 10:00:0" + id}};
  }

  std::vector<std::string> bodies(const std::vector<records::SocialMessage>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.body);
    return out;
  }
};

TEST_F(MessagesTest, DecryptsEligibleBodiesOneByOne) {
  // first is sealed as from b to a, matching the sender of messages 1 and 6. third is sealed from
  // a to b for message 3, a's own.
  const std::string first = *encrypt_text_body("b", "a", "Salut 👋");
  const std::string third = *encrypt_text_body("a", "b", "Ça va ?");
  const std::string marker(kEncryptedMarker);
  // Message 1 decrypts. Message 2 is the marker plus 48 unreadable bytes. Message 3 is a's own and
  // decrypts too. Message 4 is an image and is left alone. Message 5 is plain text and is left
  // alone. Message 6 has kind "Text", which does not match "text", so its sealed body stays as is.
  // Message 7 is the marker with nothing after it.
  nlohmann::json list = nlohmann::json::array({
      message("1", "text", first),
      message("2", "text", marker + util::base64_encode(std::string(48, 'x'))),
      message("3", "text", third, "a"),
      message("4", "image", marker + "AAAA"),
      message("5", "text", "en clair"),
      message("6", "Text", first),
      message("7", "text", marker),
  });
  list[3]["attachmentUrl"] = "https://social.test/i/4.png";
  social.override_action("messages", Reply::json({{"ok", true}, {"data", list}}));
  // SetUp's sign-ins may already have fetched keys, so only requests made from here on are
  // counted.
  const size_t before = social.requests("e2ee_key_get").size();

  auto read = social_messages("a", "b", std::nullopt);
  ASSERT_TRUE(read.ok()) << read.error();
  const std::string unreadable(kUnreadableBodyText);
  // Only the bodies that fail decryption become kUnreadableBodyText. Other fields pass through
  // unchanged.
  EXPECT_EQ(bodies(*read), (std::vector<std::string>{"Salut 👋", unreadable, "Ça va ?", marker + "AAAA", "en clair",
                                                     first, unreadable}));
  EXPECT_EQ((*read)[2].senderUuid, "a");
  EXPECT_EQ((*read)[3].attachmentUrl, "https://social.test/i/4.png");
  EXPECT_EQ((*read)[0].createdAt, "2024-05-01 10:00:01");
  // One key fetch for each eligible body that reaches the key work (the marker alone does not).
  EXPECT_EQ(social.requests("e2ee_key_get").size() - before, 3u);
}

// A missing "after" is sent as null, and the data's keys come out sorted ("after" before
// "otherUuid").
TEST_F(MessagesTest, RequestDataAndReplyForms) {
  social.override_action("messages", Reply::json({{"ok", true}, {"data", nlohmann::json::array()}}));
  ASSERT_TRUE(social_messages("a", "b", std::nullopt).ok());
  ASSERT_TRUE(social_messages("a", "b", std::string("58")).ok());
  auto sent = social.requests("messages");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, R"({"action":"messages","data":{"after":null,"otherUuid":"b"}})");
  EXPECT_EQ(sent[1].body, R"({"action":"messages","data":{"after":"58","otherUuid":"b"}})");

  social.override_action("messages", Reply::json({{"ok", true}, {"data", nullptr}}));
  // A null data fails with the decoder's sequence text. An entry lacking fields fails too.
  // "ok":false answers its "error" text.
  EXPECT_EQ(social_messages("a", "b", std::nullopt).error(), "invalid type: null, expected a sequence");
  social.override_action("messages", Reply::json({{"ok", true}, {"data", {{{"id", 5}}}}}));
  EXPECT_FALSE(social_messages("a", "b", std::nullopt).ok());
  social.override_action("messages", Reply::json({{"ok", false}, {"error", "Ami introuvable"}}));
  EXPECT_EQ(social_messages("a", "b", std::nullopt).error(), "Ami introuvable");
}

// The same text sent twice gets two ids and two different stored bodies, so sealing differs on
// each send.
TEST_F(MessagesTest, SendsOnlyEncryptedBodies) {
  auto first = social_send("a", "b", "Salut 👋");
  auto second = social_send("a", "b", "Salut 👋");
  ASSERT_TRUE(first.ok() && second.ok()) << (first.ok() ? second.error() : first.error());
  EXPECT_EQ(first->body, "Salut 👋");
  EXPECT_EQ(first->senderUuid, "a");
  EXPECT_FALSE(first->id.empty());
  EXPECT_NE(first->id, second->id);
  nlohmann::json stored = social.messages();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(first->id, stored[0]["id"]);
  EXPECT_EQ(first->createdAt, stored[0]["createdAt"]);
  EXPECT_NE(stored[0]["body"], stored[1]["body"]);
  for (const auto& m : stored) {
    const std::string body = m["body"];
    ASSERT_TRUE(body.starts_with(kEncryptedMarker));
    // Each sealed body decodes to the text's byte length plus 40.
    EXPECT_EQ(util::base64_decode(body.substr(kEncryptedMarker.size()))->size(), std::string("Salut 👋").size() + 40);
    EXPECT_EQ(m["kind"], "text");
  }
  for (const auto& request : social.requests("send")) {
    EXPECT_EQ(request.body.find("Salut"), std::string::npos);
    auto data = nlohmann::json::parse(request.body)["data"];
    // The send data holds exactly three fields, "toUuid" among them, and no request carries the
    // plain text.
    EXPECT_EQ(data.size(), 3u);
    EXPECT_EQ(data["toUuid"], "b");
  }
  // The reader sees the text on both sides.
  EXPECT_EQ(bodies(*social_messages("b", "a", std::nullopt)), (std::vector<std::string>{"Salut 👋", "Salut 👋"}));

  // Empty and long texts go through.
  EXPECT_EQ(social_send("a", "b", "")->body, "");
  EXPECT_EQ(social_send("a", "b", std::string(5000, 'x'))->body, std::string(5000, 'x'));
}

TEST_F(MessagesTest, SendFailuresSendNothing) {
  // c signs in and becomes a's friend. Its published key is then cleared, so a has no key to seal
  // with.
  sign_in("c");
  social.make_friends("a", "c");
  social.set_public_key("c", nullptr);
  EXPECT_EQ(social_send("a", "c", "Salut").error(), kFriendKeyMissingText);
  // With c's real key published again, this send succeeds. It is the one send request counted
  // below, because a now pins this key.
  social.set_public_key("c", *e2ee_public_key_base64(*load_local_e2ee_key("c")));
  ASSERT_TRUE(social_send("a", "c", "Salut").ok());
  // c's key changes: sending fails, reading shows each message as unreadable.
  social.set_public_key("c", *e2ee_public_key_base64(*load_local_e2ee_key("b")));
  EXPECT_EQ(social_send("a", "c", "Salut").error(), kFriendKeyChangedText);
  EXPECT_EQ(bodies(*social_messages("a", "c", std::nullopt)), std::vector<std::string>{std::string(kUnreadableBodyText)});
  // Reads of the own-key service fail, so the send stops with that text before any request.
  creds->fail_reads_of(std::string(kSelfKeyService), "keyring locked");
  EXPECT_EQ(social_send("a", "b", "Salut").error(), "keyring locked");
  creds->fail_reads_of(std::nullopt);
  // All three failures above sent nothing; only the earlier good send reached the service.
  EXPECT_EQ(social.requests("send").size(), 1u);

  // A refused send and a reply that is no message fail with their texts.
  social.override_action("send", Reply::json({{"ok", false}, {"error", "Vous n'êtes pas amis."}}));
  EXPECT_EQ(social_send("a", "b", "Salut").error(), "Vous n'êtes pas amis.");
  social.override_action("send", Reply::json({{"ok", true}, {"data", nullptr}}));
  // An accepted send whose data is null fails with the decoder's text for a null message.
  EXPECT_EQ(social_send("a", "b", "Salut").error(), records::from_tree<records::SocialMessage>(nullptr).error());
}

}  // namespace
}  // namespace pellux::social
