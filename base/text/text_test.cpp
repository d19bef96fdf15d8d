/*
 * Pins down the Unicode behaviour of the text helpers: which characters count as white space, case
 * mappings that change the length, and prefixes counted in characters. The expected values also
 * cover empty and ill-formed input.
 */
#include "base/text/text.h"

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
  EXPECT_EQ(to_lower("İ"), "i\u0307");
  EXPECT_EQ(to_lower("\xff"), "\xff");
}

TEST(Text, UpperCasesWithFullMappings) {
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(to_upper("мы"), "МЫ");
  EXPECT_EQ(to_upper("7!"), "7!");
}

TEST(Text, FirstScalarsNeverSplitsACharacter) {
  EXPECT_EQ(first_scalars("héllo", 2), "hé");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
  EXPECT_EQ(first_scalars("🔊x", 1), "🔊");
  EXPECT_EQ(first_scalars("abc", 0), "");
}

TEST(Text, SplitsAtRunsOfWhiteSpace) {
  using V = std::vector<std::string_view>;
  // Space, tab and space form one run, and the outer spaces add no empty pieces.
  EXPECT_EQ(split_white_space("  my \t server "), (V{"my", "server"}));
  // The no-break space and the ideographic space separate words just as an ASCII space does.
  EXPECT_EQ(split_white_space("a\u00a0b\u3000c"), (V{"a", "b", "c"}));
  EXPECT_EQ(split_white_space(" \u2003 "), V{});
}

}  // namespace
}  // namespace brelk::text

namespace brelk::text {
namespace {

TEST(Text, FirstCharsCountsCharactersNotBytes) {
  EXPECT_EQ(first_scalars("héllo", 2), "hé");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
  // This character takes three bytes, so a count of bytes would cut inside it.
  EXPECT_EQ(first_scalars("日本語", 1), "日");
  EXPECT_EQ(first_scalars("", 3), "");
  EXPECT_EQ(first_scalars("abc", 0), "");
}

}  // namespace
}  // namespace brelk::text
