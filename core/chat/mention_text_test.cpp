#include "core/chat/mention_text.h"

#include <gtest/gtest.h>

#include "core/chat/network_error.h"

namespace brelk::chat {
namespace {

TEST(TextMentionsUser, Cases) {
  const std::string mira = "@mira:hs";
  EXPECT_TRUE(text_mentions_user("Hi @Mira!", mira));
  EXPECT_TRUE(text_mentions_user("mira: look", mira));
  EXPECT_FALSE(text_mentions_user("admiral", mira));
  EXPECT_TRUE(text_mentions_user("hey @room", mira));
  EXPECT_FALSE(text_mentions_user("hey @room", "@:hs"));
  EXPECT_FALSE(text_mentions_user("hey @room", ":hs"));
}

TEST(MentionFlags, Cases) {
  const std::optional<std::string> name = " Мира Ли ";
  EXPECT_TRUE(mention_flags("ping @MIRA", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("see @mira:hs", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("привет @мира ли", "@x:hs", name).me);
  EXPECT_FALSE(mention_flags("привет @м", "@x:hs", std::string("м")).me);
  EXPECT_FALSE(mention_flags("admiral", "@mira:hs", std::nullopt).me);
  EXPECT_TRUE(mention_flags("@here now", "@mira:hs", std::nullopt).everyone);
  EXPECT_FALSE(mention_flags("here now", "@mira:hs", std::nullopt).everyone);
}

TEST(NotificationPreview, MasksSpoilersOutsideCodeAndCollapsesSpace) {
  EXPECT_EQ(notification_preview_text("a  ||secret||\n\n b"), "a ⠟⠵⠣⠞⠫⠗⠝⠳ b");
  EXPECT_EQ(notification_preview_text("```||kept||``` ||x||"), "```||kept||``` ⠟⠵⠣⠞⠫⠗⠝⠳");
  EXPECT_EQ(first_characters("ёжик", 2), "ёж");
}

TEST(NetworkErrors, RetryableSendFailures) {
  struct Case {
    std::string text;
    bool retry;
  };
  const std::vector<Case> cases = {
      {"send: timed out", true},
      {"send: Network is unreachable", true},
      {"send: [502] Bad Gateway", true},
      {"send: HTTP 503", true},
      {"file too large: 9 > 5 bytes HTTP 5", false},
      {"unknown room !r:hs", false},
      {"send: [403 / M_FORBIDDEN] no", false},
      {"send: error sending request: Empty reply from server", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retryable_send_failure(c.text), c.retry) << c.text;
  }
}

}  // namespace
}  // namespace brelk::chat
