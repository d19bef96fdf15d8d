/*
 * Pins down the small pure helpers that turn raw text and JSON into snapshot values: hues, user
 * stubs, participant ids, space lists and short labels. Each test feeds literal input and compares
 * the result with fixed values, without an account or shared state. Many inputs sit just at or
 * past a limit, so the expected values document which entries are dropped, which are cut or
 * clamped, and which get a default.
 */
#include <gtest/gtest.h>

#include "core/snapshot/json_helpers.h"
#include "core/snapshot/servers.h"
#include "core/snapshot/space_lists.h"
#include "core/snapshot/user_stub.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// The hues are fixed numbers, so a change to the hash that would recolour existing names fails
// here. Empty text has a hue too, and "é" covers text beyond ASCII.
TEST(TextHue, MatchesTheReferenceVectors) {
  for (auto [text, hue] :
       std::initializer_list<std::pair<std::string_view, std::uint32_t>>{{"abc", 331},
                                                                         {"a", 314},
                                                                         {"", 7},
                                                                         {"abcdefgh", 339},
                                                                         {"ab", 112},
                                                                         {"abcdefghij", 172},
                                                                         {"é", 341}}) {
    EXPECT_EQ(text_hue(text), hue) << text;
  }
}

// All leading at signs are skipped and the name ends at the first colon, so "@@bob:example.org"
// gives "bob". If nothing lies between, the name is empty; without a colon the rest of the id is
// the name.
TEST(UserStub, NamesTheLocalpartAfterEveryLeadingAtSign) {
  EXPECT_EQ(user_stub("abc"),
            (state::UserProfile{.id = "abc", .name = "abc", .hue = 331, .presence = "online"}));
  EXPECT_EQ(user_stub("@@bob:example.org").name, "bob");
  EXPECT_EQ(user_stub("@@@").name, "");
  EXPECT_EQ(user_stub(":x").name, "");
  EXPECT_EQ(user_stub("@nocolon").name, "nocolon");
  // Equals the hue of empty text in the test above.
  EXPECT_EQ(user_stub("").hue, 7U);
}

TEST(ParticipantUserId, MapsKnownIdentitiesAndCutsOthersAtEightBytes) {
  const std::map<std::string, std::string> table{{"dev-abcdefghijk", "@ann:x"}};
  // A known identity is looked up whole, before any cutting.
  EXPECT_EQ(participant_user_id(table, "dev-abcdefghijk"), "@ann:x");
  EXPECT_EQ(participant_user_id(table, "abc"), "@abc:livekit");
  // Eleven bytes are cut to the first eight.
  EXPECT_EQ(participant_user_id(table, "abcdefghijk"), "@abcdefgh:livekit");
  // The eighth byte is inside "é": the cut backs off to the character's start.
  EXPECT_EQ(participant_user_id(table, "abcdefgéz"), "@abcdefg:livekit");
}

TEST(JsonHelpers, KeepWhatTheirRulesKeep) {
  // Text that does not parse is skipped and does not spoil the entries beside it.
  EXPECT_EQ(collect_state_events({"{\"a\":1}", "not json"}).size(), 1U);
}

TEST(SpaceLists, RolesFollowTheLevelAndColourRules) {
  // The entries probe the level rule from several sides: 50, 0 and 100 are refused, as are 12.5,
  // 60.0 and the string "60", so a level must be a JSON integer. 1 and 99 are accepted.
  const json list = json::parse(R"([
    {"id": "a", "name": " Mods ", "color": "#aBc123", "level": 60},
    {"id": "b", "name": "x", "level": 50}, {"id": "c", "name": "x", "level": 0},
    {"id": "d", "name": "x", "level": 100}, {"id": "e", "name": "x", "level": 12.5},
    {"id": "f", "name": "x", "level": 60.0}, {"id": "g", "name": "x", "level": "60"},
    {"id": "h", "name": "x", "color": "#12345", "level": 1},
    {"id": "i", "name": "x", "color": 7, "level": 99},
    {"id": "01234567890123456789", "name": "0123456789012345678901234567890123456789", "level": 80}
  ])");
  auto roles = collect_space_roles(list, kMaxRoles);
  // The ids a, h, i and the long numeric one remain, in input order.
  ASSERT_EQ(roles.size(), 4U);
  // The name loses its outer blanks, while the colour keeps its mixed case.
  EXPECT_EQ(roles[0], (records::SpaceRole{"a", "Mods", "#aBc123", 60}));
  // A malformed colour, here one digit short, is emptied and does not cost the role its place. The
  // numeric colour of the next role is no obstacle either.
  EXPECT_EQ(roles[1].color, "");
  EXPECT_EQ(roles[2].level, 99);
  // Overlong text is cut, not refused: the id from 20 to 16 characters, the name from 40 to 32.
  EXPECT_EQ(roles[3].id, "0123456789012345");
  EXPECT_EQ(roles[3].name.size(), 32U);
  auto ranked = one_role_per_level(collect_space_roles(
      json::parse(
          R"([{"id":"1","name":"a","level":60},{"id":"2","name":"b","level":80},{"id":"3","name":"c","level":60}])"),
      kMaxRoles));
  ASSERT_EQ(ranked.size(), 2U);
  // Levels come out in descending order, 80 before 60. Of the two roles at 60 the earlier one, id
  // 1, stays and id 3 goes.
  EXPECT_EQ(ranked[0].id, "2");
  EXPECT_EQ(ranked[1].id, "1");
}

TEST(SpaceLists, EmojiSoundsStickersAndCategories) {
  auto emoji =
      collect_space_emoji(json::parse(R"([{"name":"ok_1","mxc":"mxc://a"},{"name":"Bad","mxc":"mxc://a"},
    {"name":"x","mxc":"mxc://a"},{"name":"fine","mxc":"https://a"},{"name":"fine","mxc":"mxc:/"}])"),
                          kMaxEmoji);
  // Only "ok_1" passes. The others fail on an upper-case letter, a one-letter name, a scheme other
  // than mxc, and an incomplete mxc prefix.
  ASSERT_EQ(emoji.size(), 1U);
  auto sounds = collect_space_sounds(json::parse(R"([{"id":"a","name":"n","mxc":"mxc://s"},
    {"id":"b","name":"n","emoji":5,"mxc":"mxc://s"},{"id":"c","name":"n","emoji":"","mxc":"mxc://s"}])"),
                                     kMaxSounds);
  ASSERT_EQ(sounds.size(), 3U);
  // A missing or non-text emoji gets the default, but an explicitly empty one is kept as a choice.
  EXPECT_EQ(sounds[0].emoji, "🔊");
  EXPECT_EQ(sounds[1].emoji, "🔊");
  EXPECT_EQ(sounds[2].emoji, "");
  auto stickers = collect_space_stickers(json::parse(R"([{"mxc":"mxc://s"},
    {"mxc":"mxc://s","w":8,"h":4096,"mime":"image/webp","name":"n"},{"mxc":"mxc://s","w":-1,"h":300.5,"mime":"text/x"}])"),
                                         kMaxStickers);
  ASSERT_EQ(stickers.size(), 3U);
  // Only the address is given, so size, type and name are all defaults.
  EXPECT_EQ(stickers[0], (records::StickerEntry{"", "mxc://s", 256, 256, "image/png"}));
  // Whole-number sizes out of range are clamped: 8 rises to 16 and 4096 falls to 1024.
  EXPECT_EQ(stickers[1], (records::StickerEntry{"n", "mxc://s", 16, 1024, "image/webp"}));
  // Unusable values get the defaults instead of being clamped: -1 becomes 256 and not 16, the
  // fraction 300.5 becomes 256, and a type that is no image becomes "image/png".
  EXPECT_EQ(stickers[2], (records::StickerEntry{"", "mxc://s", 256, 256, "image/png"}));
  auto categories = collect_space_categories(
      json::parse(
          R"([{"id":1,"name":"a"},{"id":"c","name":"01234567890123456789012345678901234567890123456789"}])"),
      kMaxCategories);
  // The category with a numeric id is dropped; the other one's name is cut from 50 characters to
  // 40.
  ASSERT_EQ(categories.size(), 1U);
  EXPECT_EQ(categories[0].name.size(), 40U);
  // Null, an object and a string each count as an empty list.
  for (const json& not_a_list : {json(), json::object(), json("x")}) {
    EXPECT_TRUE(collect_space_categories(not_a_list, kMaxCategories).empty());
  }
  json many = json::array();
  for (int i = 0; i < 35; ++i) {
    // Levels run from 1 to 35, all valid, so only the cap on the count can shorten the list to 30.
    many.push_back({{"id", std::to_string(i)}, {"name", "r"}, {"level", 1 + i}});
  }
  EXPECT_EQ(collect_space_roles(many, kMaxRoles).size(), 30U);
}

TEST(ShortLabel, TakesTheFirstLettersOfTwoWords) {
  // Blanks around the name are ignored, a third word is not used, and a blank name gives "?". A
  // no-break space parts words like a plain one. The label can exceed two characters, since "ß"
  // becomes "SS" in upper case: "ßeta x" gives "SSX".
  for (auto [name, label] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{{"my server", "MS"},
                                                                            {"  hello  ", "H"},
                                                                            {"one two three", "OT"},
                                                                            {" \t ", "?"},
                                                                            {"Empty Room", "ER"},
                                                                            {"7 wonders", "7W"},
                                                                            {"a\u00a0b", "AB"},
                                                                            {"ßeta x", "SSX"},
                                                                            {"мир дом", "МД"}}) {
    EXPECT_EQ(short_label(name), label) << name;
  }
}

}  // namespace
}  // namespace brelk::snapshot
