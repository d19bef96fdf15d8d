#include "core/markdown/preview.h"

#include <gtest/gtest.h>

namespace brelk::markdown {
namespace {

struct Case {
  std::string_view text;
  std::string_view preview;
};

class PreviewTable : public testing::TestWithParam<Case> {};

TEST_P(PreviewTable, FlattensAndHides) {
  EXPECT_EQ(notification_preview_text(GetParam().text), GetParam().preview) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Notification, PreviewTable,
    testing::Values(
        // Inline spoilers: about half their length, three to eight characters.
        Case{"look ||secret|| here", "look ⠟⠵⠣ here"}, Case{"||twenty characters!!|| x", "⠟⠵⠣⠞⠫⠗⠝⠳ x"},
        Case{"a ||x|| b", "a ⠟⠵⠣ b"}, Case{"a  ||secret||\n\n b", "a ⠟⠵⠣ b"},
        // Spoilers of whole lines hide everything behind all eight.
        Case{"||- a hidden list line||", "⠟⠵⠣⠞⠫⠗⠝⠳"}, Case{"||one line\nand another||", "⠟⠵⠣⠞⠫⠗⠝⠳"},
        Case{"start\n||# x||\nend", "start ⠟⠵⠣⠞⠫⠗⠝⠳ end"},
        // Closing bars followed by text on their line leave the spoiler to the inline rule.
        Case{"||ab|| tail", "⠟⠵⠣ tail"},
        // Code is copied as it is, spoiler bars included.
        Case{"```\n||x||\n```", "||x||"}, Case{"```||kept||``` ||x||", "||kept|| ⠟⠵⠣"},
        Case{"```js\nline1\nline2\n```", "line1 line2"},
        // Blocks lose their markers.
        Case{"# Title words", "Title words"}, Case{"- one\n- two", "one · two"},
        Case{"[label](https://example.org/page)", "label"}, Case{"> quoted **bold**", "quoted bold"},
        Case{"a  \t b\n\n c", "a b c"}, Case{" \n\t ", ""}));

}  // namespace
}  // namespace brelk::markdown
