/*
 * Checks the encoders against fixed texts and the lenient and strict decoders against accepted and
 * refused input.
 */
#include "base/text/base64.h"

#include <gtest/gtest.h>

namespace brelk::base64 {
namespace {

struct Case {
  std::string_view plain;
  std::string_view standard;
};

TEST(Base64, EncodesWithoutPaddingAndDecodesBothAlphabets) {
  // The lengths cover all three remainders of a division by 3. The bytes fb ff split into 62, 63
  // and 60, so they reach both characters in which the alphabets differ.
  for (auto [plain, standard] : {Case{"", ""}, Case{"f", "Zg"}, Case{"fo", "Zm8"}, Case{"foo", "Zm9v"},
                                 Case{"foob", "Zm9vYg"}, Case{"\xfb\xff", "+/8"}}) {
    EXPECT_EQ(encode_unpadded(as_bytes(plain)), standard);
    auto decoded = decode(standard);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
  EXPECT_EQ(encode_url_unpadded(as_bytes("\xfb\xff")), "-_8");
  EXPECT_EQ(decode("-_8"), decode("+/8"));
  EXPECT_EQ(decode("Zg=="), decode("Zg"));
}

TEST(Base64, RefusesForeignCharactersAndImpossibleLengths) {
  EXPECT_FALSE(decode("Zm9v!"));
  EXPECT_FALSE(decode("Z"));
  EXPECT_FALSE(decode("Zm 9v"));
}

TEST(Base64, PadsTheStandardFormToWholeQuads) {
  EXPECT_EQ(encode_padded(as_bytes("")), "");
  EXPECT_EQ(encode_padded(as_bytes("f")), "Zg==");
  EXPECT_EQ(encode_padded(as_bytes("fo")), "Zm8=");
  EXPECT_EQ(encode_padded(as_bytes("foo")), "Zm9v");
}

TEST(Base64, StrictPaddedTakesOnlyTheCanonicalStandardForm) {
  EXPECT_EQ(decode_padded_strict("aGk="), (Bytes{'h', 'i'}));
  EXPECT_EQ(decode_padded_strict(""), Bytes{});
  // In order: missing padding, stray bits in the last character ("aGk=" is the canonical text), a
  // URL-safe character, three padding signs, a trailing newline, and padding in front.
  for (std::string_view refused : {"aGk", "aGl=", "aG-=", "a===", "aGk=\n", "=aGk"}) {
    EXPECT_FALSE(decode_padded_strict(refused)) << refused;
  }
}

}  // namespace
}  // namespace brelk::base64
