/*
 * Checks that a message's JSON gets an html key for text with markup, with unknown tags escaped,
 * and none for plain or deleted ones.
 */
#include <gtest/gtest.h>

#include "core/snapshot/message_views.h"

namespace brelk::snapshot {
namespace {

MessageView view(std::string text, bool deleted = false) {
  MessageView v;
  v.message = state::MessageRecord{.id = "$m", .author = "@a:x", .text = std::move(text), .ts = 1};
  v.message.deleted = deleted;
  return v;
}

TEST(MessageHtml, FormattedTextsCarryTheRenderersHtmlAndPlainOnesNone) {
  EXPECT_EQ(message_view_json(view("**hi** <b>"))["html"], "<strong>hi</strong> &lt;b&gt;");
  EXPECT_FALSE(message_view_json(view("plain words")).contains("html"));
  // The address has no digit, dash or other character the pre-check looks for, so the renderer is
  // not called.
  EXPECT_FALSE(message_view_json(view("see https://example.org/page")).contains("html"));
  EXPECT_FALSE(message_view_json(view("", true)).contains("html"));
}

}  // namespace
}  // namespace brelk::snapshot
