/*
 * Checks that the direct chats' list is made again only when something it shows has changed. A
 * table of changes drives one parameterised test: each change falls between two builds on one
 * KeptDms, the second result is compared with that of a list which kept nothing, and the counters
 * tell how many lists were made. A second test covers chats that come as a new object each build.
 * Both work on the fixture's two chats, message cache, rules and call table.
 */
#include "core/snapshot/kept_dms.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/snapshot/case_name.h"
#include "core/snapshot/fake_account.h"

namespace brelk::snapshot {
namespace {

using records::Level;

// In ms. The fixture's mute ends at 1'010'000, so a build at kNow falls within it, and one 20'000
// later, at 1'020'000, falls after it.
constexpr std::uint64_t kNow = 1'000'000;

// A change between two builds, and how many lists of views and of marks it makes again.
struct DmChange {
  const char* what;
  std::function<void(state::AppState&, std::shared_ptr<rooms::CallMembershipTable>&)> change;
  std::uint64_t views = 0;
  // Marks are made from the views, so a row that makes the views again makes the marks again too;
  // a changed rule or an ended mute gives 0 and 1.
  std::uint64_t marks = 0;
  std::uint64_t later = 0;  // ms that pass before the build
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in DmChange's namespace;
// without it a failing case would print the struct's bytes.
void PrintTo(const DmChange& change, std::ostream* out) {
  *out << change.what;
}

class KeptDmsTest : public ::testing::TestWithParam<DmChange> {
 protected:
  void SetUp() override {
    for (const auto& [room, partner] : {std::pair{"!a:x", "@ann:x"}, std::pair{"!b:x", "@bob:x"}}) {
      account_.add_room(room);
      account_.put_event(room, "m.room.create", "", {{"content", {{"org.zorv.brelk.dm", "dm"}}}});
      account_.put_state(room, "m.room.member", "@me:x", {{"membership", "join"}});
      account_.put_state(room, "m.room.member", partner, {{"membership", "join"}});
    }
    state_.messages["!a:x"].push_back({.id = "$1", .author = "@ann:x", .text = "hi", .ts = 100});
    state_.messages["!b:x"].push_back({.id = "$2", .author = "@me:x", .text = "yo", .ts = 200});
    // A count above zero gives a later mute of this chat something to strip.
    state_.unread["!a:x"].count = 2;
    // Still running at the first build, so the marked list is kept with an end time even when no
    // rule changes.
    state_.notify_rules["!b:x"] = records::Rule{.muted_until = kNow + 10'000};
    // Puts a call in one chat, so that a table without members shows a difference.
    calls_->add_room("!a:x", {rooms::CallMember{.user_id = "@ann:x", .device_id = "D", .created_ts = 5}});
    // Made once, after the rooms are filled: both builds of a case pass the same object, and no
    // difference can come from the chats.
    chats_ = shared_dm_rooms(account_, account_.invites());
  }

  // The marked list as `kept` makes it, and as a list that keeps nothing does.
  std::pair<DmList, DmList> lists(KeptDms& kept, std::uint64_t now_ms) {
    // New on each call, so its list is made wholly from the present state and serves as the
    // expected result.
    KeptDms fresh;
    const auto make = [&](KeptDms& dms) {
      return dms.marked(dms.views(state_, chats_, calls_, "@me:x"), state_.notify_rules, now_ms);
    };
    return {make(kept), make(fresh)};
  }

  testing::FakeAccount account_{"@me:x"};
  state::AppState state_;
  std::shared_ptr<rooms::CallMembershipTable> calls_ = std::make_shared<rooms::CallMembershipTable>();
  std::shared_ptr<const DmRooms> chats_;
};

TEST_P(KeptDmsTest, AChangeMakesAgainOnlyWhatItConcernsAsAFreshListShowsIt) {
  KeptDms kept;
  const DmList before = lists(kept, kNow).first;
  ASSERT_EQ(before.size(), 2U);
  // Read after the first build, which had to make both lists, so that only what the second one
  // makes is counted.
  const std::uint64_t views = kept.views_made();
  const std::uint64_t marks = kept.marks_made();
  // The call table goes in as a reference to the fixture's pointer, so a row can put another table
  // in its place.
  GetParam().change(state_, calls_);
  const auto [after, fresh] = lists(kept, kNow + GetParam().later);
  EXPECT_EQ(after.entries(), fresh.entries());
  EXPECT_EQ(kept.views_made() - views, GetParam().views);
  EXPECT_EQ(kept.marks_made() - marks, GetParam().marks);
  if (GetParam().views == 0 && GetParam().marks == 0) {
    // Equal contents would not prove this: a list made again from the same state is equal too.
    EXPECT_TRUE(after.shares(before)) << "a list that stands is the kept one, not a copy";
  } else {
    // Guards the table itself: a change with no visible effect would match the fresh list even if
    // the keeper had missed it.
    EXPECT_NE(after.entries(), before.entries()) << "the change shows nowhere";
  }
}

// A direct invitation makes the chats anew each build: the same ones are the kept object, and their views
// are not made again.
TEST_F(KeptDmsTest, ChatsMadeAnewButTheSameAreTheKeptOnes) {
  account_.pending_invites = {{"!i:x", std::nullopt, "@eve:x", std::nullopt, false, true}};
  account_.put_state("!i:x", "m.room.member", "@me:x", {{"membership", "invite"}}, "@eve:x");
  KeptDms kept;
  const auto chats = [&] { return kept.same_chats(shared_dm_rooms(account_, account_.invites())); };
  const auto first = chats();
  // Compares pointers. If two calls gave one object here, the next check would hold even with
  // same_chats keeping nothing.
  ASSERT_NE(shared_dm_rooms(account_, account_.invites()), shared_dm_rooms(account_, account_.invites()));
  EXPECT_EQ(chats(), first);
  kept.views(state_, chats(), calls_, "@me:x");
  kept.views(state_, chats(), calls_, "@me:x");
  EXPECT_EQ(kept.views_made(), 1U);

  // Without the invitation the chats differ from the kept ones, so same_chats has to take the new
  // object and then return that one.
  account_.pending_invites.clear();
  const auto without = chats();
  EXPECT_NE(without, first);
  EXPECT_EQ(*without, *shared_dm_rooms(account_, account_.invites()));
  EXPECT_EQ(chats(), without);
}

// The rows run from changes that make no list, through those that make both, to those that make
// the marked list alone.
INSTANTIATE_TEST_SUITE_P(
    EachInput, KeptDmsTest,
    ::testing::Values(
        DmChange{"nothing", [](state::AppState&, auto&) {}},
        DmChange{"message elsewhere",
                 [](state::AppState& state, auto&) {
                   state.messages["!o:x"].push_back({.id = "$9", .author = "@cat:x", .ts = 900});
                 }},
        DmChange{"unread elsewhere", [](state::AppState& state, auto&) { state.unread["!o:x"].count = 5; }},
        DmChange{"rule elsewhere",
                 [](state::AppState& state, auto&) {
                   // The rule table is written, but for a room that is not among the chats, so the
                   // marked list has to stand.
                   state.notify_rules["!o:x"] = records::Rule{.level = Level::nothing};
                 }},
        DmChange{"message in a chat",
                 [](state::AppState& state, auto&) {
                   // At 300 this is newer than the other chat's message at 200, so the order
                   // changes along with the text.
                   state.messages["!a:x"].push_back(
                       {.id = "$3", .author = "@ann:x", .text = "there", .ts = 300});
                 },
                 1, 1},
        DmChange{"message edited",
                 [](state::AppState& state, auto&) { state.messages["!b:x"].back().text = "yes"; }, 1, 1},
        DmChange{"unread in a chat", [](state::AppState& state, auto&) { state.unread["!a:x"].count = 7; }, 1,
                 1},
        DmChange{"partner verified",
                 [](state::AppState& state, auto&) { state.verified_users.insert("@bob:x"); }, 1, 1},
        DmChange{"own call in the chat's room",
                 [](state::AppState& state, auto&) { state.voice_room = "!a:x"; }, 1, 1},
        DmChange{"call ends",
                 [](state::AppState&, std::shared_ptr<rooms::CallMembershipTable>& calls) {
                   calls = std::make_shared<rooms::CallMembershipTable>();
                 },
                 1, 1},
        DmChange{"chat muted",
                 [](state::AppState& state, auto&) {
                   state.notify_rules["!a:x"] = records::Rule{.muted_until = records::kMutedForever};
                 },
                 0, 1},
        DmChange{"rules replaced whole",
                 [](state::AppState& state, auto&) { state.notify_rules = state::NotifyRuleTable::Map{}; }, 0,
                 1},
        DmChange{"mute ends with the time", [](state::AppState&, auto&) {}, 0, 1, 20'000}),
    testing::CaseName{});

}  // namespace
}  // namespace brelk::snapshot
