// minisign keys and signatures: the forms an offer may carry and the verification under the key.
#include <gtest/gtest.h>

#include <string>

#include "support/files.hpp"
#include "update_kit.hpp"
#include "updater/minisign.hpp"
#include "util/base64.hpp"

namespace pellux::updater {
namespace {

using testing::minisign_sign;
using testing::ScratchDir;

// Each refusal starts from the valid test key changed in one way. Dropping the first character
// leaves a length that is not a multiple of four, which the strict decoder refuses.
TEST(UpdatePublicKey, ReadsOnlyEd25519Keys) {
  auto key = parse_public_key(testing::test_public_key());
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_FALSE(parse_public_key("RWQ=").ok());                                    // too short
  EXPECT_FALSE(parse_public_key(testing::test_public_key().substr(1)).ok());      // not Base64
  // Decoding, changing the second byte and encoding again keeps the Base64 valid and the length
  // right. Only the first two decoded bytes are off, so the refusal can come from nothing but that
  // check.
  std::string bytes = *util::base64_decode(testing::test_public_key());
  bytes[1] = 'D';
  EXPECT_FALSE(parse_public_key(util::base64_encode(bytes)).ok());                // not "Ed"
}

// An offer is either the minisign text itself or its Base64. Either way the result is the text
// with leading blanks and surrounding line ends trimmed. The text is recognised by its
// case-sensitive "untrusted comment:" start, so a capital U makes it neither form.
TEST(UpdateSignatureText, AcceptsMinisignTextOrItsBase64) {
  const std::string text = "untrusted comment: x\nRWQ=\ntrusted comment: y\nAA==\n";
  const std::string trimmed = "untrusted comment: x\nRWQ=\ntrusted comment: y\nAA==";
  // ok picks how result is read: the exact trimmed text on success, or a prefix of the error on
  // failure, since the error text goes on after it.
  struct Case {
    std::string offer;
    std::string result;  // the text, or the error's beginning
    bool ok;
  } cases[] = {
      {text, trimmed, true},
      {"\n\n  " + text, trimmed, true},
      {util::base64_encode(text), trimmed, true},
      {util::base64_encode(text) + "\n", trimmed, true},
      {util::base64_encode("\r\n" + text + "\r\n"), trimmed, true},
      {"Untrusted comment: x\n", "Signature de mise à jour invalide : ni signature Minisign ni Base64: ", false},
      {"dW50cnVzdGVk", "untrusted", true},
      {"dW50cnVzdGVkIA", "Signature de mise à jour invalide : ni signature Minisign ni Base64: ", false},  // unpadded
      {"dW50 cnVz", "Signature de mise à jour invalide : ni signature Minisign ni Base64: ", false},        // inner blank
      {util::base64_encode("ok\xff"), "Signature de mise à jour invalide : le Base64 décodé n'est pas du texte UTF-8: invalid utf-8 sequence of 1 bytes from index 2", false},
  };
  // A decoded Base64 that is no minisign text, as in the "untrusted" case, is still returned: its
  // lines are not checked at this step.
  for (const Case& c : cases) {
    auto result = signature_text_from_offer(c.offer);
    ASSERT_EQ(result.ok(), c.ok) << c.offer << " " << (result ? *result : result.error());
    if (c.ok) {
      EXPECT_EQ(*result, c.result);
    } else {
      EXPECT_TRUE(result.error().starts_with(c.result)) << result.error();
    }
  }
}

// Each test gets a fresh scratch folder holding a small installer-named file whose bytes are the
// ones signed.
class UpdateSignature : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "PelluxLauncher-1.2-setup.run";
    testing::write_file(file_, "#!/bin/sh\necho installer\n");
  }
  // Parses the test key and the signature, then verifies the content fed through the callback. An
  // empty content means the file's bytes, so an empty message cannot be checked this way. A parse
  // error is returned as is, so tests can tell it apart from the refusal text.
  Status verify(const std::string& signature_text, std::string content = "") {
    if (content.empty()) content = testing::read_file(file_);
    auto key = parse_public_key(testing::test_public_key());
    if (!key) return std::move(key).take_error();
    auto signature = parse_signature(signature_text);
    if (!signature) return std::move(signature).take_error();
    // verify_signature hands the callback a feed function. The Status the callback returns reports
    // the read itself, which here always succeeds.
    return verify_signature(*key, *signature, [&](const auto& feed) {
      // Two pieces, as a streamed read would give.
      feed(std::string_view(content).substr(0, 5));
      // The split at byte 5 checks that the result does not depend on how the bytes arrive.
      feed(std::string_view(content).substr(5));
      return Status{};
    });
  }

  ScratchDir dir_;
  std::filesystem::path file_;
};

// A signature in minisign's default prehashed mode verifies, and so does the same text with CRLF
// line ends.
TEST_F(UpdateSignature, VerifiesPrehashedSignaturesUnderTheKey) {
  const std::string good = minisign_sign(file_);
  EXPECT_TRUE(verify(good).ok()) << verify(good).error();

  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(crlf).ok());

  const std::string refused(kSignatureRefusedText);
  // Every other failure gives the very same text: a legacy signature, one by a second key pair,
  // content with one bit changed, and a trusted comment edited after signing.
  EXPECT_EQ(verify(minisign_sign(file_, true)).error(), refused);                            // legacy
  EXPECT_EQ(verify(minisign_sign(file_, false, testing::make_other_key(dir_.path()))).error(), refused);
  std::string flipped = testing::read_file(file_);
  flipped[3] ^= 1;
  EXPECT_EQ(verify(good, flipped).error(), refused);
  std::string edited = good;
  // 18 is the length of the replaced name. The global signature covers the trusted comment, so
  // changing one digit breaks it.
  edited.replace(edited.find("PelluxLauncher-1.2"), 18, "PelluxLauncher-1.3");
  EXPECT_EQ(verify(edited).error(), refused);
}

// Every case keeps the other lines of a good signature and breaks one thing, so each refusal comes
// from parsing, not from verification.
TEST_F(UpdateSignature, RefusesUnreadableSignatureText) {
  const std::string good = minisign_sign(file_);
  // line(n) skips n line ends and returns the line without its newline. line(0) to line(3) are the
  // four lines of a .minisig.
  auto line = [&](int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = good.find('\n', start) + 1;
    return good.substr(start, good.find('\n', start) - start);
  };
  // The first two bytes of the decoded signature line name the algorithm. Setting the second one
  // to 'X' makes it unknown while keeping the length.
  std::string sig_bytes = *util::base64_decode(line(1));
  std::string unknown = sig_bytes;
  unknown[1] = 'X';
  // In order: a missing fourth line, a damaged signature line, a signature one byte short, an
  // unknown algorithm, a third line without the trusted comment prefix, and an extra fifth line.
  const std::string cases[] = {
      line(0) + "\n" + line(1) + "\n" + line(2) + "\n",                    // three lines
      line(0) + "\n" + line(1).substr(4) + "\n" + line(2) + "\n" + line(3),  // bad Base64
      line(0) + "\n" + util::base64_encode(sig_bytes.substr(1)) + "\n" + line(2) + "\n" + line(3),
      line(0) + "\n" + util::base64_encode(unknown) + "\n" + line(2) + "\n" + line(3),
      line(0) + "\n" + line(1) + "\ncomment: x\n" + line(3),
      line(0) + "\n" + line(1) + "\n" + line(2) + "\nAAAA\n",
  };
  for (const std::string& text : cases) {
    auto signature = parse_signature(text);
    ASSERT_FALSE(signature.ok()) << text;
    // Only the shared prefix is compared; what follows it names the detail.
    EXPECT_TRUE(signature.error().starts_with("Signature Minisign invalide: ")) << signature.error();
  }
}

}  // namespace
}  // namespace pellux::updater
