/*
 * Pins the three UTF-8 helpers with literal inputs and results, covering empty text, non-ASCII
 * letters and one invalid byte.
 */
#include "core/base/text.h"

#include <gtest/gtest.h>

namespace brelk::text {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (auto [in, out] : {Case{"  a b  ", "a b"}, Case{"\u00a0\u3000x\u2029", "x"}, Case{"\t\n", ""},
                         Case{"\u200bx", "\u200bx"},  // zero-width space is not White_Space
                         Case{"", ""}}) {
    EXPECT_EQ(trim_white_space(in), out);
  }
}

TEST(Text, LowerCasesAllOfUnicode) {
  EXPECT_EQ(to_lower("Alice@Example.ORG"), "alice@example.org");
  EXPECT_EQ(to_lower("ПОЧТА@Пример.РФ"), "почта@пример.рф");
  // One letter becomes two code points here, two bytes becoming three, so lowered text can be
  // longer than its input and byte offsets do not carry over.
  EXPECT_EQ(to_lower("İ"), "i\u0307");
  EXPECT_EQ(to_lower("\xff"), "\xff");
}

}  // namespace
}  // namespace brelk::text

namespace brelk::text {
namespace {

TEST(Text, FirstCharsCountsCharactersNotBytes) {
  EXPECT_EQ(first_chars("héllo", 2), "hé");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  // Each of these characters takes three bytes in UTF-8.
  EXPECT_EQ(first_chars("日本語", 1), "日");
  EXPECT_EQ(first_chars("", 3), "");
  EXPECT_EQ(first_chars("abc", 0), "");
}

}  // namespace
}  // namespace brelk::text
