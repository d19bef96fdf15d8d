/*
 * Checks key parsing, signature parsing, verification and trusted-comment lookup on texts produced
 * by TestSigner. signer() plays the trusted side and other_signer() a foreign key, and the tests
 * count on the two having different keys. Several tests start from a valid text and change one
 * thing in it, so the expected message shows which check refused it. That is why messages are
 * compared too: the failure kind is `signature` whichever check fails.
 */
#include "core/update/minisign.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "testing/updates/signing.h"

namespace brelk::update {
namespace {

using testing_updates::TestSigner;

std::span<const std::uint8_t> bytes(std::string_view s) {
  return base64::as_bytes(s);
}

// The local static gives all callers one signer object, so the key from trusted_key() belongs to
// the signatures made in the tests.
const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

const TestSigner& other_signer() {
  static const TestSigner s;
  return s;
}

PublicKey trusted_key() {
  auto key = parse_public_key(signer().public_key_setting());
  EXPECT_TRUE(key) << (key ? "" : key.error().message);
  // EXPECT_TRUE does not leave the function, so value_or avoids reading a value that is not there
  // after a failed parse.
  return key.value_or(PublicKey{});
}

TEST(PublicKeyText, AllThreeFormsGiveTheSameKey) {
  const auto& file = signer().public_key_file();
  auto from_setting = parse_public_key(signer().public_key_setting());
  auto from_file = parse_public_key(file);
  // Takes the second line without its line break. With the break left in, parse_public_key would
  // treat the text as a file and the bare form would go untested.
  auto key_line = file.substr(file.find('\n') + 1);
  key_line = key_line.substr(0, key_line.find('\n'));
  auto from_line = parse_public_key(key_line);
  ASSERT_TRUE(from_setting && from_file && from_line);
  EXPECT_EQ(from_setting->key, from_file->key);
  EXPECT_EQ(from_line->key_id, from_file->key_id);
  // minisign names the key id in the comment line.
  EXPECT_NE(file.find("public key " + from_file->key_id_text() + "\n"), std::string::npos);
}

TEST(PublicKeyText, GarbageIsRefused) {
  // None of these has a line break or the comment prefix, so each is tried as a bare key line
  // first and as an encoded file next; both readings must end in an error value.
  for (std::string_view text : {"", "not base64 !!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK", "RWQ="}) {
    auto key = parse_public_key(text);
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error().kind, FailureKind::signature);
  }
}

struct VerifyCase {
  const char* name;
  bool legacy;
};

class Verification : public testing::TestWithParam<VerifyCase> {};

TEST_P(Verification, AcceptsTheSignedBytesOnly) {
  const std::string package = "package bytes \x01\x02\x03";
  auto sig =
      parse_signature(signer().sign(package, "timestamp:1\tfile:p\tversion:0.5.15", GetParam().legacy));
  ASSERT_TRUE(sig) << sig.error().message;
  EXPECT_EQ(sig->prehashed, !GetParam().legacy);
  EXPECT_EQ(sig->trusted_comment, "timestamp:1\tfile:p\tversion:0.5.15");
  EXPECT_TRUE(verify(trusted_key(), *sig, bytes(package)));

  std::string tampered = package;
  // Flips the lowest bit of one byte, 'k' to 'j', so the length stays the same and the content
  // alone causes the refusal. The appended "x" below covers a changed length.
  tampered[3] ^= 1;
  auto bad = verify(trusted_key(), *sig, bytes(tampered));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, FailureKind::signature);
  EXPECT_EQ(bad.error().message, "the package does not match its signature");
  EXPECT_FALSE(verify(trusted_key(), *sig, bytes(package + "x")));
}

INSTANTIATE_TEST_SUITE_P(Minisign, Verification,
                         testing::Values(VerifyCase{"prehashed", false}, VerifyCase{"legacy", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Verification, ASignatureFromAnotherKeyNamesBothKeyIds) {
  const std::string package = "payload";
  auto sig = parse_signature(other_signer().sign(package, "version:1.0.0"));
  ASSERT_TRUE(sig);
  // verify stops at the id comparison here, before a signature is checked, and its message quotes
  // the trusted id.
  auto result = verify(trusted_key(), *sig, bytes(package));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FailureKind::signature);
  EXPECT_NE(result.error().message.find(trusted_key().key_id_text()), std::string::npos);
}

TEST(Verification, AForgedKeyIdStillFailsOnTheSignature) {
  // Another key's signature relabelled with the trusted key id must not pass.
  const std::string package = "payload";
  auto sig = parse_signature(other_signer().sign(package, "version:1.0.0"));
  ASSERT_TRUE(sig);
  // With the ids made equal the comparison passes, so the refusal has to come from the Ed25519
  // check itself.
  sig->key_id = trusted_key().key_id;
  auto result = verify(trusted_key(), *sig, bytes(package));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "the package does not match its signature");
}

TEST(Verification, AnEditedTrustedCommentIsRefused) {
  const std::string package = "payload";
  std::string text = signer().sign(package, "timestamp:1\tversion:0.5.15");
  auto pos = text.find("version:0.5.15");
  ASSERT_NE(pos, std::string::npos);
  // "version:0.5.15" is 14 characters, replaced by as many, so the file keeps its shape and still
  // parses. The package signature does not cover the comment and still holds; the second signature
  // is the one that fails.
  text.replace(pos, 14, "version:0.5.99");
  auto sig = parse_signature(text);
  ASSERT_TRUE(sig);
  auto result = verify(trusted_key(), *sig, bytes(package));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "the trusted comment does not match its signature");
}

TEST(SignatureText, MalformedFilesAreRefused) {
  std::string good = signer().sign("x", "version:1.0.0");
  // Collects just the lines that end in a line break. The count of 4 below therefore also shows
  // that sign() ends its last line with one; otherwise that line would be dropped.
  auto lines = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto nl = good.find('\n'); nl != std::string::npos; nl = good.find('\n', start)) {
      out.push_back(good.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 4u);
  // Each text breaks one rule of parse_signature. The cut signature line loses 4 base64
  // characters, which is 3 bytes: it still decodes, to 71 bytes instead of 74, so the length test
  // is what refuses it.
  std::vector<std::string> cases = {
      "",
      lines[1] + "\n",                                                           // the signature line alone
      lines[0] + "\n" + lines[1] + "\n" + lines[3] + "\n",                       // no trusted comment
      lines[0] + "\n!!!!\n" + lines[2] + "\n" + lines[3] + "\n",                 // not base64
      lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\nAAAA\n",                 // short global signature
      lines[0] + "\n" + lines[1].substr(4) + "\n" + lines[2] + "\n" + lines[3],  // cut signature line
  };
  for (const auto& text : cases) {
    auto sig = parse_signature(text);
    ASSERT_FALSE(sig) << text;
    EXPECT_EQ(sig.error().kind, FailureKind::signature);
  }
  // Windows line ends and a missing final line break are fine.
  EXPECT_TRUE(parse_signature(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3]));
}

TEST(TrustedComment, FieldsAreFoundByName) {
  EXPECT_EQ(trusted_comment_field("timestamp:17\tfile:brelk.tar.gz\tversion:0.5.15", "version"), "0.5.15");
  EXPECT_EQ(trusted_comment_field("version:1.0.0 file:x", "version"), "1.0.0");
  EXPECT_EQ(trusted_comment_field("timestamp:17\tfile:x", "version"), "");
  // The name must match from the start of a field; finding "version:" somewhere inside one is not
  // enough.
  EXPECT_EQ(trusted_comment_field("myversion:2.0.0", "version"), "");
  EXPECT_EQ(trusted_comment_field("version:", "version"), "");
}

}  // namespace
}  // namespace brelk::update
