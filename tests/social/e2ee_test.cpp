// Message encryption: known-answer vectors made by another implementation, friend keys and their
// pins, and the checks a received body goes through.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "social/credentials.hpp"
#include "social/e2ee.hpp"
#include "social/test_seams.hpp"
#include "social_fixture.hpp"
#include "util/base64.hpp"
#include "util/unicode.hpp"

namespace pellux::social {
namespace {

using pellux::testing::Reply;

// Reads the whole fixture file into one string and parses it; a missing or malformed file leaves
// text that makes parse throw, which fails the calling test.
nlohmann::json vectors() {
  std::ifstream in(PELLUX_SOCIAL_FIXTURES "/e2ee-vectors.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Turns each pair of hex digits into one byte, so "0a1f" becomes the two bytes 0x0a and 0x1f; the
// i + 1 bound drops a lone trailing digit, and a pair that is not hex makes stoi throw.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Writes the high nibble and then the low nibble of each byte in lowercase, so byte 0xa5 becomes
// "a5", the same form as the fixture's keyHex values.
std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Decodes the Base64 text into the key's own storage; a wrong length is only recorded as a
// failure, and the key is still returned, so the test goes on with it.
SecretKey secret_of(const std::string& base64) {
  SecretKey key;
  auto length = util::base64_decode(base64, key.span());
  EXPECT_TRUE(length && *length == 32);
  return key;
}

// The key starts zeroed, so if the text decodes to fewer than 32 bytes, the bytes not written stay
// zero besides the recorded failure.
PublicKey public_of(const std::string& base64) {
  PublicKey key{};
  auto length = util::base64_decode(base64, key);
  EXPECT_TRUE(length && *length == 32);
  return key;
}

// Hex shorter than 48 digits leaves the remaining nonce bytes zero.
std::array<unsigned char, 24> nonce_of(const std::string& hex) {
  std::array<unsigned char, 24> nonce{};
  std::string bytes = from_hex(hex);
  std::copy(bytes.begin(), bytes.end(), nonce.begin());
  return nonce;
}

// Holds the fixed nonce only for its own scope and clears it on destruction, so later tests seal
// with fresh nonces again, which FreshNonceAndEmptyText depends on.
struct FixedNonce {
  explicit FixedNonce(std::array<unsigned char, 24> nonce) { testing::set_fixed_nonce(nonce); }
  ~FixedNonce() { testing::set_fixed_nonce(std::nullopt); }
};

// Runs the known-answer vectors through the low-level calls with keys given directly, so no fetch,
// pin or credential store is involved.
TEST(E2eeVectors, BothSidesDeriveTheFilesKeysAndBodies) {
  const nlohmann::json v = vectors();
  SecretKey a = secret_of(v["secretA"]);
  SecretKey b = secret_of(v["secretB"]);
  // The clamp changes A's stored bytes: X25519 must clamp them itself.
  EXPECT_TRUE((a.data()[0] & 7) != 0 && (a.data()[31] & 0x80) != 0);
  // The public keys derived here must equal the ones the other implementation published for the
  // same secrets.
  EXPECT_EQ(*e2ee_public_key_base64(a), v["publicA"]);
  EXPECT_EQ(*e2ee_public_key_base64(b), v["publicB"]);
  const PublicKey public_a = public_of(v["publicA"]), public_b = public_of(v["publicB"]);
  // With the nonce fixed, sealing is deterministic, so each sealed body can be compared with the
  // vector text exactly.
  FixedNonce fixed(nonce_of(v["nonceHex"]));

  ASSERT_EQ(v["pairs"].size(), 3u);
  for (const auto& pair : v["pairs"]) {
    const std::string own = pair["own"], peer = pair["friend"];
    SCOPED_TRACE(own + " / " + peer);
    // Each side passes its own name first and uses its own secret with the peer's public key; both
    // must reach the same keyHex, so the derivation gives one key per pair whatever the side.
    auto mine = derive_conversation_key(own, peer, a, public_b);
    auto theirs = derive_conversation_key(peer, own, b, public_a);
    ASSERT_TRUE(mine.ok() && theirs.ok());
    EXPECT_EQ(to_hex(mine->view()), pair["keyHex"]);
    EXPECT_EQ(to_hex(theirs->view()), pair["keyHex"]);
    for (const auto& item : pair["bodies"]) {
      std::string plain = from_hex(item["plaintextHex"]);
      auto sealed = seal_text_body(*mine, plain);
      ASSERT_TRUE(sealed.ok());
      EXPECT_EQ(*sealed, item["body"]);
      auto opened = open_text_body(*theirs, item["body"].get<std::string>());
      // Bytes that are not valid UTF-8 still seal to the vector body, but opening them refuses
      // with the invalid-text error instead of returning them.
      if (util::is_valid_utf8(plain)) {
        // Comparing the error text when opening fails puts that text into the failure message.
        EXPECT_EQ(opened.ok() ? *opened : opened.error(), plain);
      } else {
        EXPECT_EQ(opened.error(), kPlaintextInvalidText);
      }
    }
  }
}

// Every test in this fixture starts signed in as "a".
class E2eeTest : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    sign_in("a");
  }

  // Counts the key requests the fake server has received, so a test can tell whether a call went
  // to the network.
  size_t key_gets() { return social.requests("e2ee_key_get").size(); }
  // A pin is a credential entry under the peer-key service, stored under the account "own:friend".
  std::optional<std::string> pin(const std::string& user) { return entry(kPeerKeyService, user); }
};

TEST_F(E2eeTest, VectorBodiesThroughTheFullPath) {
  const nlohmann::json v = vectors();
  const auto& pair = v["pairs"][0];
  const std::string own = pair["own"], peer = pair["friend"];
  sign_in(own);
  // Stores secretA as the signed-in user's own key, so the full path seals with the same key as
  // the vectors.
  ASSERT_TRUE(creds->write(kSelfKeyService, own, v["secretA"].get<std::string>()).ok());
  social.set_public_key(peer, v["publicB"]);
  FixedNonce fixed(nonce_of(v["nonceHex"]));
  for (const auto& item : pair["bodies"]) {
    std::string plain = from_hex(item["plaintextHex"]);
    // Invalid UTF-8 is skipped here because opening it only yields the invalid-text error, which
    // the vectors test already checks.
    if (!util::is_valid_utf8(plain)) continue;
    EXPECT_EQ(*encrypt_text_body(own, peer, plain), item["body"]);
    auto opened = decrypt_text_body(own, peer, item["body"].get<std::string>());
    EXPECT_EQ(opened.ok() ? *opened : opened.error(), plain);
  }
  // Fetching the friend's key on the first encrypt pinned it under "own:peer".
  EXPECT_EQ(pin(own + ":" + peer), v["publicB"].get<std::string>());
}

TEST_F(E2eeTest, FriendKeyForms) {
  const std::string valid = *e2ee_public_key_base64(secret_of("QCSaMzLbJumsNNgdPQ0wHvYtOdC2SWR4UEx6Kzo0Huw="));
  std::string url_safe = valid;  // this key's text holds a "+" or a "/"
  // Maps "+" to "-" and "/" to "_"; the assertion below makes sure this really changed the text.
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  ASSERT_NE(url_safe, valid);
  std::string zero(32, '\0'), one(32, '\0'), p(32, '\xff');
  one[0] = 1;
  p[0] = '\xed';
  p[31] = '\x7f';  // 2^255 - 19: a non-canonical encoding of 0
  const std::string missing = std::string(kFriendKeyMissingText), invalid = std::string(kFriendKeyInvalidText);
  struct Case {
    std::string name;
    std::optional<nlohmann::json> reply_data;  // nullopt: the friend never set a key
    std::string error;                         // empty: the key is accepted and pinned
  };
  // A reply whose publicKey is absent, not a string, or whose data is not an object counts as
  // missing, while a string that is not exactly 32 canonically padded Base64 bytes, or one of the
  // listed points, counts as invalid.
  const Case cases[] = {
      {"never set", std::nullopt, missing},
      {"null", nlohmann::json{{"publicKey", nullptr}}, missing},
      {"number", nlohmann::json{{"publicKey", 5}}, missing},
      {"data a text", nlohmann::json(valid), missing},
      {"data null", nlohmann::json(nullptr), missing},
      {"31 bytes", nlohmann::json{{"publicKey", util::base64_encode(std::string(31, 'k'))}}, invalid},
      {"33 bytes", nlohmann::json{{"publicKey", util::base64_encode(std::string(33, 'k'))}}, invalid},
      {"url-safe", nlohmann::json{{"publicKey", url_safe}}, invalid},
      {"line break", nlohmann::json{{"publicKey", valid.substr(0, 20) + "\n" + valid.substr(20)}}, invalid},
      {"missing pad", nlohmann::json{{"publicKey", valid.substr(0, 43)}}, invalid},
      {"all zero", nlohmann::json{{"publicKey", util::base64_encode(zero)}}, invalid},
      {"u = 1", nlohmann::json{{"publicKey", util::base64_encode(one)}}, invalid},
      {"p", nlohmann::json{{"publicKey", util::base64_encode(p)}}, invalid},
      {"valid", nlohmann::json{{"publicKey", valid}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)creds->remove(kPeerKeyService, "a:b");
    if (c.reply_data) {
      social.override_action("e2ee_key_get", Reply::json({{"ok", true}, {"data", *c.reply_data}}));
    } else {
      // With no override, the fake server answers as for a friend who never set a key.
      social.override_action("e2ee_key_get", std::nullopt);
    }
    const size_t before = key_gets();
    auto key = social_get_friend_public_key("a", "b");
    // Each call fetches exactly once, whether the key is accepted or refused.
    EXPECT_EQ(key_gets(), before + 1);
    if (c.error.empty()) {
      ASSERT_TRUE(key.ok()) << key.error();
      EXPECT_EQ(*key, public_of(valid));
      EXPECT_EQ(pin("a:b"), valid);
    } else {
      EXPECT_EQ(key.ok() ? "accepted" : key.error(), c.error);
      EXPECT_EQ(pin("a:b"), std::nullopt);
    }
  }
  // The request names only the action and the friend's identifier as targetUuid.
  auto sent = nlohmann::json::parse(social.requests("e2ee_key_get").back().body);
  EXPECT_EQ(sent, nlohmann::json({{"action", "e2ee_key_get"}, {"data", {{"targetUuid", "b"}}}}));
}

TEST_F(E2eeTest, PinsTheFirstKeyAndRefusesAChangedOne) {
  const std::string first = *e2ee_public_key_base64(secret_of(util::base64_encode(std::string(32, 'x'))));
  const std::string second = *e2ee_public_key_base64(secret_of(util::base64_encode(std::string(32, 'y'))));
  social.set_public_key("b", first);
  ASSERT_TRUE(social_get_friend_public_key("a", "b").ok());
  EXPECT_EQ(pin("a:b"), first);
  // Fetching the same key again is accepted against the existing pin.
  EXPECT_TRUE(social_get_friend_public_key("a", "b").ok());

  social.set_public_key("b", second);
  // A key that differs from the pin is refused every time, and the pin keeps the first key.
  EXPECT_EQ(social_get_friend_public_key("a", "b").error(), kFriendKeyChangedText);
  EXPECT_EQ(social_get_friend_public_key("a", "b").error(), kFriendKeyChangedText);
  EXPECT_EQ(pin("a:b"), first);
  // Another pair pins on its own.
  sign_in("c");
  // Pins are stored per pair, so "c" pins b's current key even though "a" refuses it.
  EXPECT_TRUE(social_get_friend_public_key("c", "b").ok());
  EXPECT_EQ(pin("c:b"), second);

  // A pin that cannot be read is not overwritten; a refused write pins nothing.
  social.set_public_key("d", first);
  // While pin reads fail, both an unpinned friend and a pinned one return the read error, and
  // neither is written.
  creds->fail_reads_of(std::string(kPeerKeyService), "keyring locked");
  EXPECT_EQ(social_get_friend_public_key("a", "d").error(), "keyring locked");
  EXPECT_EQ(social_get_friend_public_key("a", "b").error(), "keyring locked");
  creds->fail_reads_of(std::nullopt);
  EXPECT_EQ(pin("a:d"), std::nullopt);
  EXPECT_EQ(pin("a:b"), first);
  // Only writes to the account "a:e" are refused; the write error reaches the caller, and nothing
  // is pinned.
  creds->refuse_writes_of(std::string("a:e"), "keyring refused");
  social.set_public_key("e", first);
  EXPECT_EQ(social_get_friend_public_key("a", "e").error(), "keyring refused");
  EXPECT_EQ(pin("a:e"), std::nullopt);
}

TEST_F(E2eeTest, ReceivedBodyChecks) {
  // B's side seals for the pair (a, b); A reads with its own stored key and B's published one.
  SecretKey b = secret_of(util::base64_encode(std::string(32, 'b')));
  social.set_public_key("b", *e2ee_public_key_base64(b));
  auto a_key = load_local_e2ee_key("a");
  ASSERT_TRUE(a_key.ok());
  const PublicKey a_public = public_of(*e2ee_public_key_base64(*a_key));
  auto key_b = derive_conversation_key("b", "a", b, a_public);
  // Same keys but different names, so its body must fail under the (a, b) key; the derived key
  // depends on the pair's names.
  auto other_pair = derive_conversation_key("b", "c", b, a_public);
  ASSERT_TRUE(key_b.ok() && other_pair.ok());
  const std::string good = *seal_text_body(*key_b, "Salut");
  const std::string payload = good.substr(kEncryptedMarker.size());
  std::string flipped = *util::base64_decode(payload);
  // Flips the lowest bit of the last byte, so the body keeps its shape and only the authentication
  // can catch it.
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  auto marked = [](std::string_view bytes) { return std::string(kEncryptedMarker) + util::base64_encode(bytes); };
  // 30 bytes of 0xfb encode as "+/v7..."; the URL-safe form of the same bytes.
  std::string url_safe = marked(std::string(30, '\xfb'));
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // 26 bytes are eight full groups of three plus two bytes, which encode with one trailing "=".
  const std::string padded = marked(std::string(26, 'n'));  // ends with one "="
  const std::string bad = std::string(kBodyInvalidText), unreadable = std::string(kDecryptionFailedText);
  struct Case {
    std::string name, body, answer;
    size_t fetches;
  };
  // Bodies that fail the shape checks, including any of 24 bytes or fewer, are refused before any
  // key request; 25 to 39 bytes pass the shape checks, so the key is fetched, and opening then
  // fails.
  const Case cases[] = {
      {"not Base64", std::string(kEncryptedMarker) + "@@@@", bad, 0},
      {"marker alone", std::string(kEncryptedMarker), bad, 0},
      {"line break", std::string(kEncryptedMarker) + payload.substr(0, 8) + "\n" + payload.substr(8), bad, 0},
      {"missing pad", padded.substr(0, padded.size() - 1), bad, 0},
      {"url-safe", url_safe, bad, 0},
      {"24 bytes", marked(std::string(24, 'n')), bad, 0},
      {"25 bytes", marked(std::string(25, 'n')), unreadable, 1},
      {"39 bytes", marked(std::string(39, 'n')), unreadable, 1},
      {"flipped tag bit", marked(flipped), unreadable, 1},
      {"another pair's body", *seal_text_body(*other_pair, "Salut"), unreadable, 1},
      {"good", good, "Salut", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = key_gets();
    auto plain = decrypt_text_body("a", "b", c.body);
    EXPECT_EQ(plain.ok() ? *plain : plain.error(), c.answer);
    // Shows whether the key was fetched before the body was judged.
    EXPECT_EQ(key_gets() - before, c.fetches);
  }
}

TEST_F(E2eeTest, FreshNonceAndEmptyText) {
  social.set_public_key("b", *e2ee_public_key_base64(secret_of(util::base64_encode(std::string(32, 'b')))));
  auto one = encrypt_text_body("a", "b", "Salut");
  auto two = encrypt_text_body("a", "b", "Salut");
  ASSERT_TRUE(one.ok() && two.ok());
  // With no fixed nonce, each seal uses a fresh nonce, so the same text gives different bodies.
  EXPECT_NE(*one, *two);
  auto empty = encrypt_text_body("a", "b", "");
  ASSERT_TRUE(empty.ok());
  // An empty text seals to 40 bytes: the 24-byte nonce plus 16 more bytes, which is the shortest
  // possible body.
  EXPECT_EQ(util::base64_decode(empty->substr(kEncryptedMarker.size()))->size(), 40u);
  EXPECT_EQ(*decrypt_text_body("a", "b", *empty), "");
  EXPECT_EQ(*decrypt_text_body("a", "b", *one), "Salut");
}

}  // namespace
}  // namespace pellux::social
