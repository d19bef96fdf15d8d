/*
 * Runs the people helpers on small tables and on a fake room state filled by hand. Tests that read
 * state start from the negative answer, then add events until the answer changes, which shows
 * which event or field makes the difference. The tests of the room choice share a builder that
 * gives its entries the same partner, so that they compete for one place.
 */
#include "core/rooms/people.h"

#include <gtest/gtest.h>

#include "core/rooms/fake_state.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;
using testing::FakeState;

TEST(ParseRoomArg, StripsEveryVoicePrefix) {
  // The second text is either the parsed id or the error message. The length given with "!a\0b"
  // keeps the zero character in the string, which would otherwise end at it.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"!r:x", "!r:x"},
      {"voice:!r:x", "!r:x"},
      {"voice:voice:!r:x", "!r:x"},
      {"voice:r:x", "leading sigil is incorrect or missing"},
      {"", "leading sigil is incorrect or missing"},
      {std::string("!a\0b", 4), "invalid characters"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parse_room_arg(text);
    EXPECT_EQ(parsed ? parsed->str() : parsed.error().message(), expected) << text;
  }
}

TEST(CachedDisplayName, CachedNameElseLocalPart) {
  // An empty name is still a text and is shown as it is; the number 5 is not, so "@n:x" falls back
  // to "n".
  const std::map<std::string, json> profiles{
      {"@a:x", {{"name", "Ann"}}}, {"@e:x", {{"name", ""}}}, {"@n:x", {{"name", 5}}}};
  const std::vector<std::pair<std::string, std::string>> cases{{"@a:x", "Ann"},    {"@e:x", ""},
                                                               {"@n:x", "n"},      {"@bob:srv", "bob"},
                                                               {"plain", "plain"}, {"@@two:x", "two"}};
  for (const auto& [user, expected] : cases) {
    EXPECT_EQ(cached_display_name(profiles, user), expected) << user;
  }
}

TEST(FriendMarker, FriendOnlyWhenTrueAndTimeNeverNegative) {
  FakeState state;
  // No event gives no marker at all, which differs from a marker that says false.
  EXPECT_EQ(friend_marker(state, "!d:x", "@a:x"), std::nullopt);
  // The text "true" is not the JSON value true, and the time -5 is read as 0.
  state.put_event("!d:x", "org.zorv.brelk.friend", "@a:x",
                  {{"content", {{"friend", "true"}}}, {"origin_server_ts", -5}});
  EXPECT_EQ(friend_marker(state, "!d:x", "@a:x"), (FriendMarker{false, 0}));
  state.put_event("!d:x", "org.zorv.brelk.friend", "@b:x",
                  {{"content", {{"friend", true}}}, {"origin_server_ts", 42}});
  EXPECT_EQ(friend_marker(state, "!d:x", "@b:x"), (FriendMarker{true, 42}));
}

TEST(RoomEncrypted, OnlyAnEncryptionEventThatNamesAnAlgorithm) {
  FakeState state;
  EXPECT_FALSE(room_encrypted(state, "!d:x"));
  // The event now exists but names no algorithm, which is not enough.
  state.put("!d:x", "m.room.encryption", "", nlohmann::json::object());
  EXPECT_FALSE(room_encrypted(state, "!d:x"));
  state.put("!d:x", "m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}});
  EXPECT_TRUE(room_encrypted(state, "!d:x"));
}

// Partner and kind are fixed, and the argument order differs from the order of the struct's
// fields.
DmRoomEntry entry(std::string room, std::uint8_t relation, bool joined, std::string membership,
                  std::uint64_t time) {
  return {std::move(room), "@p:x", std::move(membership), "friend", time, joined, relation};
}

TEST(PickDmPerPartner, FirstRuleThatTellsThemApartDecides) {
  struct Case {
    DmRoomEntry first;
    DmRoomEntry second;
    std::string kept;
  };
  // In the first four cases the loser has the later time, or wins on other later rules, so the
  // deciding rule must come first. Friends beat a received request, that beats a sent one, then
  // joined beats a present partner, and an invited partner beats one who left. The last two pairs
  // differ in time alone, and not at all: the full tie keeps the first.
  const std::vector<Case> cases{
      {entry("!1", 1, false, "leave", 1), entry("!2", 3, true, "join", 9), "!1"},
      {entry("!1", 2, true, "join", 9), entry("!2", 3, false, "leave", 1), "!2"},
      {entry("!1", 0, false, "join", 9), entry("!2", 0, true, "leave", 1), "!2"},
      {entry("!1", 0, true, "leave", 9), entry("!2", 0, true, "invite", 1), "!2"},
      {entry("!1", 0, true, "join", 1), entry("!2", 0, true, "join", 2), "!2"},
      {entry("!1", 0, true, "join", 2), entry("!2", 0, true, "join", 2), "!1"},
  };
  for (const auto& [first, second, kept] : cases) {
    auto picked = pick_dm_per_partner({first, second});
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].room_id, kept) << first.room_id << " vs " << second.room_id;
  }
}

// "!2" wins for its partner by relation but takes the place of "!1", ahead of the other partner's
// room that came before it.
TEST(PickDmPerPartner, KeepsThePlaceOfThePartnersFirstRoom) {
  DmRoomEntry other = entry("!o", 0, true, "join", 1);
  other.partner = "@q:x";
  auto picked =
      pick_dm_per_partner({entry("!1", 0, true, "join", 1), other, entry("!2", 1, true, "join", 1)});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].room_id, "!2");
  EXPECT_EQ(picked[1].room_id, "!o");
}

TEST(MemberHasJoined, OnlyAJoinMembershipCounts) {
  FakeState state;
  state.put("!a:x", "m.room.member", "@u:x", {{"membership", "invite"}});
  state.put("!b:x", "m.room.member", "@u:x", {{"membership", "leave"}});
  EXPECT_FALSE(member_has_joined(state, {"!a:x", "!b:x"}, "@u:x"));
  state.put("!c:x", "m.room.member", "@u:x", {{"membership", "join"}});
  EXPECT_TRUE(member_has_joined(state, {"!a:x", "!b:x", "!c:x"}, "@u:x"));
  // The join in "!c:x" is still stored, but that room is not among those asked about.
  EXPECT_FALSE(member_has_joined(state, {"!a:x"}, "@u:x"));
}

}  // namespace
}  // namespace brelk::rooms
