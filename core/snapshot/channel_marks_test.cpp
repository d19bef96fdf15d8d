/*
 * Runs mark_channels on four small lists and compares what it kept with a marking from nothing.
 * The fixture holds the lists and inputs, and mark() works on a copy, so the fixture's own lists
 * stay unmarked and keep their tokens from one call to the next. A table case changes at most one
 * input after the kept state has settled, and gives the number of lists to be marked again. A
 * right result that took too many markings therefore fails as well.
 */
#include "core/snapshot/channel_marks.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/snapshot/case_name.h"

namespace brelk::snapshot {
namespace {

using records::Level;
using records::Rule;

constexpr std::uint64_t kNow = 1'000'000;

// What one mark step takes besides the lists.
struct Inputs {
  state::UnreadTable unread;
  state::NotifyRuleTable rules;
  Level level = Level::all;
  std::uint64_t now = kNow;
};

struct MarkChange {
  const char* what;
  std::function<void(Inputs&, ChannelLists&)> change;
  std::uint64_t marked;  // lists marked again
};

// GoogleTest finds this by argument-dependent lookup and prints the case's words for a parameter
// instead of its bytes.
void PrintTo(const MarkChange& change, std::ostream* out) {
  *out << change.what;
}

class ChannelMarksTest : public ::testing::TestWithParam<MarkChange> {
 protected:
  ChannelMarksTest() {
    lists_["!s:x"] = {ChannelEntry{.id = "!c:x"}, ChannelEntry{.id = "voice:!v:x", .voice = true}};
    lists_["!s2:x"] = {ChannelEntry{.id = "!e:x"}};
    lists_["other"] = {ChannelEntry{.id = "!o:x"}};
    lists_["dm"] = {ChannelEntry{.id = "voice:!d:x", .voice = true, .listed = false}};
    // The first figure is the count, the second the mentions. `!d:x` is the room of the unlisted
    // call entry, so its 2 must not show up there.
    inputs_.unread["!e:x"] = {4, 1};
    inputs_.unread["!d:x"] = {2, 0};
    // Gives the list "other" an `until` of kNow + 1000 from the start; the case in which the mute
    // ends moves the time to exactly that value.
    inputs_.rules["!o:x"] = Rule{.muted_until = kNow + 1000};
  }

  struct Marked {
    ChannelLists lists;
    ServerMarks marks;
  };
  // The lists as they come (kept ones shared), marked.
  Marked mark(KeptChannelMarks& kept) {
    Marked out{.lists = lists_, .marks = {}};
    out.marks = mark_channels(out.lists, inputs_.unread, inputs_.rules, inputs_.level, inputs_.now, kept);
    return out;
  }

  ChannelLists lists_;
  Inputs inputs_;
};

TEST_F(ChannelMarksTest, CountsAndRulesMarkTheEntriesAndTheirServers) {
  inputs_.rules["!s:x"] = Rule{.level = Level::mentions};
  inputs_.unread["!c:x"] = {3, 2};
  KeptChannelMarks kept;
  const Marked marked = mark(kept);
  EXPECT_EQ(marked.lists.at("!s:x")[0].unread_count, 3u);
  EXPECT_EQ(marked.lists.at("!s:x")[0].notify.level, Level::mentions);
  EXPECT_EQ(marked.lists.at("other")[0].unread_count, 0u);
  EXPECT_TRUE(marked.lists.at("other")[0].notify.muted);
  EXPECT_EQ(marked.lists.at("dm")[0].unread_count, 0u) << "the chat's own entry shows them";
  EXPECT_EQ(marked.marks.at("!s:x"), (ListMarks{.mentions = 2, .unread = true}));
  EXPECT_EQ(marked.marks.at("!s2:x"), (ListMarks{.mentions = 1, .unread = true}));
  EXPECT_FALSE(marked.marks.contains("other")) << "its marks are all none";
  EXPECT_TRUE(marked.lists.at("!s2:x").shares(mark(kept).lists.at("!s2:x"))) << "kept, shared";
}

TEST_P(ChannelMarksTest, AChangeMarksAgainOnlyTheListsItConcernsAsAFreshMarkDoes) {
  KeptChannelMarks kept;
  mark(kept);
  mark(kept);
  // The first mark() fills the kept state and the second runs on unchanged inputs, so the
  // difference from here on is the work the change caused.
  const std::uint64_t before = kept.marked();
  GetParam().change(inputs_, lists_);
  const Marked again = mark(kept);
  KeptChannelMarks none;
  const Marked fresh = mark(none);
  EXPECT_EQ(again.lists, fresh.lists);
  EXPECT_EQ(again.marks, fresh.marks);
  EXPECT_EQ(kept.marked() - before, GetParam().marked);
}

// "every count cleared" expects 4 although only `!s2:x` and `dm` hold rooms with counts: clearing
// the table must mark every list again, not just those two. "list gone" expects 0, because the
// kept entry is dropped and the other three lists stay.
INSTANTIATE_TEST_SUITE_P(
    EachInput, ChannelMarksTest,
    ::testing::Values(
        MarkChange{"nothing", [](Inputs&, ChannelLists&) {}, 0},
        MarkChange{"count arrives",
                   [](Inputs& in, ChannelLists&) {
                     in.unread["!c:x"] = {2, 1};
                   },
                   1},
        MarkChange{"count of a voice channel",
                   [](Inputs& in, ChannelLists&) {
                     // The count is written under the room's id while the entry's id is
                     // "voice:!v:x"; the list is found because keys_of indexes both.
                     in.unread["!v:x"] = {1, 0};
                   },
                   1},
        MarkChange{"count cleared", [](Inputs& in, ChannelLists&) { in.unread.erase("!e:x"); }, 1},
        MarkChange{"every count cleared", [](Inputs& in, ChannelLists&) { in.unread.clear(); }, 4},
        MarkChange{
            "channel muted",
            [](Inputs& in, ChannelLists&) { in.rules["!c:x"] = Rule{.muted_until = records::kMutedForever}; },
            1},
        MarkChange{"server muted",
                   [](Inputs& in, ChannelLists&) { in.rules["!s2:x"] = Rule{.muted_until = kNow + 50}; }, 1},
        MarkChange{"mute ends with the time", [](Inputs& in, ChannelLists&) { in.now = kNow + 1000; }, 1},
        MarkChange{"rules replaced",
                   [](Inputs& in, ChannelLists&) {
                     // `!o:x` keeps the rule it had, so only `!e:x` differs and `!s2:x` is the one
                     // list marked again.
                     in.rules = state::NotifyRuleTable::Map{{"!o:x", Rule{.muted_until = kNow + 1000}},
                                                            {"!e:x", Rule{.level = Level::nothing}}};
                   },
                   1},
        MarkChange{"rules replaced by the same",
                   [](Inputs& in, ChannelLists&) {
                     in.rules = state::NotifyRuleTable::Map{{"!o:x", Rule{.muted_until = kNow + 1000}}};
                   },
                   0},
        MarkChange{"default level", [](Inputs& in, ChannelLists&) { in.level = Level::mentions; }, 4},
        MarkChange{"list made again",
                   [](Inputs&, ChannelLists& lists) {
                     // No count or rule is written here, so the new token alone gets "other"
                     // marked again. Its second entry is the room that `!s2:x` also lists, and
                     // that list stays kept.
                     lists["other"] = {ChannelEntry{.id = "!o:x"}, ChannelEntry{.id = "!e:x"}};
                   },
                   1},
        MarkChange{"list gone", [](Inputs&, ChannelLists& lists) { lists.erase("!s2:x"); }, 0}),
    testing::CaseName{});

}  // namespace
}  // namespace brelk::snapshot
