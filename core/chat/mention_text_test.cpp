/*
 * Pins down the mention rules and the character-wise cut with small texts, several in Cyrillic so
 * that byte counts and character counts differ.
 */
#include "core/chat/mention_text.h"

#include <gtest/gtest.h>

namespace brelk::chat {
namespace {

TEST(TextMentionsUser, Cases) {
  const std::string mira = "@mira:hs";
  EXPECT_TRUE(text_mentions_user("Hi @Mira!", mira));
  EXPECT_TRUE(text_mentions_user("mira: look", mira));
  // The local part sits inside a longer word here, which must not count.
  EXPECT_FALSE(text_mentions_user("admiral", mira));
  EXPECT_TRUE(text_mentions_user("hey @room", mira));
  EXPECT_FALSE(text_mentions_user("hey @room", "@:hs"));
  EXPECT_FALSE(text_mentions_user("hey @room", ":hs"));
}

TEST(MentionFlags, Cases) {
  // The spaces around the name are trimmed before the comparison; the one inside it has to match.
  const std::optional<std::string> name = " Мира Ли ";
  EXPECT_TRUE(mention_flags("ping @MIRA", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("see @mira:hs", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("привет @мира ли", "@x:hs", name).me);
  // A one-character name would match too many texts.
  EXPECT_FALSE(mention_flags("привет @м", "@x:hs", std::string("м")).me);
  EXPECT_FALSE(mention_flags("admiral", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("@here now", "@mira:hs", std::nullopt).everyone);
  EXPECT_FALSE(mention_flags("here now", "@mira:hs", std::nullopt).everyone);
}

TEST(FirstCharacters, CutsWholeCharacters) {
  // Two characters are four bytes here, so a cut by bytes would return just "ё".
  EXPECT_EQ(first_characters("ёжик", 2), "ёж");
}

}  // namespace
}  // namespace brelk::chat
