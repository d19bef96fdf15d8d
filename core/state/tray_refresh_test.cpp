/*
 * Checks the tray's signature, the unread rule, and when the tray and the badge are drawn. Each
 * test fills an AppState by hand and reads what the recording doubles were asked to show. The
 * unread cases use a fixed time, while refresh_tray reads the clock itself, so the drawing tests
 * use mutes that never run out or none at all.
 */
#include "core/state/tray_refresh.h"

#include <gtest/gtest.h>

#include "core/state/test_client.h"
#include "core/state/test_views.h"

namespace brelk::state {
namespace {

using testing::RecordingBadge;
using testing::RecordingTray;
using testing::VoiceStub;

// A fixed time lets a case place the end of a mute exactly, such as kNow - 1 for one that has just
// run out.
constexpr std::uint64_t kNow = 1'000'000;

TEST(TraySignature, IdleSignedInEnglishSession) {
  EXPECT_EQ(tray_signature(TrayLook{.lang = "en"}), "falsefalsefalsefalseen0");
  // Positional values follow the field order of TrayLook: four flags, then the language, then the
  // count, which may have several digits.
  EXPECT_EQ(tray_signature(TrayLook{true, true, true, true, "ru", 12}), "truetruetruetrueru12");
}

TEST(HasUnreadToShow, MentionsAlwaysCountMessagesOnlyInRoomsNotMuted) {
  // `counts` is {messages, mentions}; `own` is the rule of the room and `parent` that of the space
  // it belongs to.
  struct Case {
    const char* name;
    UnreadCounts counts;
    records::Rule own;
    records::Rule parent;
    bool expected;
  };
  const records::Rule muted{.muted_until = records::kMutedForever};
  const records::Rule nothing{.level = records::Level::nothing};
  for (const auto& c :
       {Case{"nothing unread", {0, 0}, {}, {}, false}, Case{"unread messages", {3, 0}, {}, {}, true},
        Case{"muted room", {3, 0}, muted, {}, false}, Case{"muted server", {3, 0}, {}, muted, false},
        Case{"mute run out", {3, 0}, records::Rule{.muted_until = kNow - 1}, {}, true},
        Case{"mention in muted room", {3, 1}, muted, muted, true},
        Case{"level nothing, not muted", {1, 0}, nothing, {}, true}}) {
    // A fresh state for each case, so no rule or count carries over to the next.
    AppState state;
    state.unread["!room"] = c.counts;
    // Makes "!room" a child of "!space"; without this link the parent's rule would never be looked
    // up and the muted server case would fail.
    state.room_parents.update({{"!space", nullptr}},
                              [](std::size_t) { return std::vector<std::string>{"!room"}; });
    state.notify_rules["!room"] = c.own;
    state.notify_rules["!space"] = c.parent;
    EXPECT_EQ(has_unread_to_show(state, kNow), c.expected) << c.name;
  }
}

TEST(RefreshTray, DrawsOnlyWhenTheLookChanges) {
  AppState state;
  state.prefs.lang = "en";
  refresh_tray(state);  // no tray: nothing to do
  auto tray = std::make_shared<RecordingTray>();
  state.tray = tray;
  refresh_tray(state);
  refresh_tray(state);
  // Two calls, one drawing: the second found its signature already stored.
  ASSERT_EQ(tray->drawn.size(), 1u);
  EXPECT_EQ(state.tray_signature.get(), "falsefalsefalsefalseen0");

  // Three values change before one refresh, which makes one more drawing, not three.
  state.voice = std::make_shared<VoiceStub>();
  state.mic_muted = true;
  state.share_count = 2;
  refresh_tray(state);
  ASSERT_EQ(tray->drawn.size(), 2u);
  EXPECT_EQ(tray->drawn[1], (TrayLook{false, true, true, false, "en", 2}));

  // No look gives an empty signature, since the flags always write a word, so the next comparison
  // must differ.
  state.tray_signature.set("");  // forces a redraw of the same look
  refresh_tray(state);
  EXPECT_EQ(tray->drawn.size(), 3u);
}

TEST(UpdateUnreadBadge, OnlyMentionsShowTheBadgeAndTheTrayFollows) {
  AppState state;
  auto tray = std::make_shared<RecordingTray>();
  auto badge = std::make_shared<RecordingBadge>();
  state.tray = tray;
  state.badge = badge;
  // Five messages and no mention: the tray turns unread while the badge stays off.
  state.unread["!a"] = {5, 0};
  update_unread_badge(state);
  state.unread["!b"] = {1, 1};
  // The mute does not keep the mention from the badge, whose sum over the rooms is now 0 + 1.
  state.notify_rules["!b"] = records::Rule{.muted_until = records::kMutedForever};
  update_unread_badge(state);
  // With no rooms left the sum is 0 and the look goes back to idle, which gives the second
  // drawing.
  state.unread.clear();
  update_unread_badge(state);
  EXPECT_EQ(badge->shown, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(tray->drawn.size(), 2u);  // unread, then idle; the mention changed nothing the tray shows
  EXPECT_TRUE(tray->drawn[0].unread);
  EXPECT_FALSE(tray->drawn[1].unread);
}

TEST(UpdateUnreadBadge, InVoiceMutedTheIconIgnoresUnreadButTheBadgeStays) {
  AppState state;
  auto badge = std::make_shared<RecordingBadge>();
  state.badge = badge;
  // No tray is set, so refresh_tray returns at once and the look is built directly below.
  state.voice = std::make_shared<VoiceStub>();
  state.mic_muted = true;
  state.unread["!a"] = {1, 1};
  update_unread_badge(state);
  EXPECT_EQ(badge->shown, std::vector<bool>{true});
  auto look = tray_look(state, kNow);
  // The look keeps `unread` beside the voice flags; picking an icon from them is left to the
  // drawing side.
  EXPECT_TRUE(look.in_voice && look.mic_muted && look.unread);
}

}  // namespace
}  // namespace brelk::state
