/*
 * Checks the JSON that `text_message_content` builds, with the HTML made by the real markdown
 * converter. The tests pin which keys appear and which are left out, because whole objects are
 * compared where it matters.
 */
#include <gtest/gtest.h>

#include "core/chat/message_send.h"
#include "core/markdown/markdown.h"

namespace brelk::chat {
namespace {

TextMessage typed(std::string text, std::vector<std::string> mentions,
                  std::optional<std::string> reply = {}) {
  TextMessage message{.room_id = "!r:x",
                      .text = std::move(text),
                      .reply_to = std::move(reply),
                      .mentions = std::move(mentions),
                      .thread = {},
                      .html = {}};
  // Reads `message.text` because the parameter `text` has been moved from by now.
  message.html = markdown::markdown_to_html(message.text);
  return message;
}

TEST(TextMessageContent, TypeHtmlReplyAndMentions) {
  // The parentheses around the expected json keep the commas inside its braces from splitting the
  // macro's arguments.
  EXPECT_EQ(text_message_content(typed("word", {})),
            (json{{"msgtype", "m.text"}, {"body", "word"}, {"m.mentions", {{"user_ids", json::array()}}}}));
  EXPECT_EQ(text_message_content(typed("**hi**", {"@u:x", "@room"}, "$e")),
            (json{{"msgtype", "m.text"},
                  {"body", "**hi**"},
                  {"format", "org.matrix.custom.html"},
                  {"formatted_body", "<strong>hi</strong>"},
                  {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$e"}}}}},
                  {"m.mentions", {{"user_ids", {"@u:x"}}, {"room", true}}}}));
  EXPECT_EQ(text_message_content(typed("word", {"@silent"}))["msgtype"], "m.notice");
  auto silent_bold = text_message_content(typed("**b**", {"@silent", "@room"}));
  EXPECT_EQ(silent_bold["msgtype"], "m.notice");
  EXPECT_TRUE(silent_bold.contains("formatted_body"));
  EXPECT_EQ(silent_bold["m.mentions"], (json{{"user_ids", json::array()}, {"room", true}}));
  // Special entries match exactly: "@Room" and "@silent " with its trailing space count as users,
  // and the doubled "@u:x" stays doubled.
  EXPECT_EQ(text_message_content(typed("x", {"@Room", "@silent ", "@u:x", "@u:x"}))["m.mentions"]["user_ids"],
            (json{"@Room", "@silent ", "@u:x", "@u:x"}));
}

TEST(TextMessageContent, CallLinesAreNoticesWithoutHtml) {
  // The bold part gives this text HTML, so the missing `formatted_body` comes from the call line
  // rule.
  auto call = text_message_content(typed("📞 Brelk call · **missed**", {}));
  EXPECT_EQ(call["msgtype"], "m.notice");
  EXPECT_FALSE(call.contains("formatted_body"));
  // The prefix counts at the very start only.
  EXPECT_EQ(text_message_content(typed("say 📞 Brelk call · 5 min", {}))["msgtype"], "m.text");
  EXPECT_FALSE(text_message_content(typed("https://example.org/only-a-link", {})).contains("formatted_body"));
}

}  // namespace
}  // namespace brelk::chat
