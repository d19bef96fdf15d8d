/*
 * Pins the JSON form of the community records by comparing dumped text, so a renamed key, a
 * changed order or a lost null shows up as a failure. Lists are also read back to show that the
 * stored form restores equal entries.
 */
#include "base/records/community.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

TEST(CommunityRecords, AreValuesWithKeysInByteOrder) {
  // Objects of nlohmann::json sort their keys, so the table order id, name, color, level comes out
  // as color, id, level, name. The empty color and the negative level are written as they stand.
  EXPECT_EQ(dump(to_value(SpaceRole{"abc123", "Модератор", "", -5})),
            R"({"color":"","id":"abc123","level":-5,"name":"Модератор"})");
  EXPECT_EQ(dump(to_value(EmojiEntry{"party", "mxc://x/e"})), R"({"mxc":"mxc://x/e","name":"party"})");
  EXPECT_EQ(dump(to_value(StickerEntry{"cat", "mxc://x/s", 512, 256, "image/webp"})),
            R"({"h":256,"mime":"image/webp","mxc":"mxc://x/s","name":"cat","w":512})");
  EXPECT_EQ(dump(to_value(SoundEntry{"s1", "Horn", "📯", "mxc://x/a"})),
            R"({"emoji":"📯","id":"s1","mxc":"mxc://x/a","name":"Horn"})");
  EXPECT_EQ(dump(to_value(AuditEntry{1700000000000, "@a:x", "role", "@b:x", "0→50"})),
            R"({"action":"role","actor":"@a:x","detail":"0→50","target":"@b:x","ts":1700000000000})");
}

TEST(CommunityRecords, DirectoryEntryWithoutAvatarHasNull) {
  DirectoryEntry e{"!s:x", "Club", "", 12, std::nullopt, false};
  // A missing avatar keeps its key with null, so readers find the same six keys in either case.
  EXPECT_EQ(dump(to_value(e)),
            R"({"avatar":null,"joined":false,"members":12,"name":"Club","room_id":"!s:x","topic":""})");
  e.avatar = "mxc://x/p";
  EXPECT_EQ(to_value(e)["avatar"], "mxc://x/p");
}

TEST(CommunityRecords, StringsAreCopiedAsTheyAre) {
  // Neither spaces nor the line break are trimmed.
  EXPECT_EQ(to_value(SpaceRole{" id ", "  x\n", "#fff", 0})["name"], "  x\n");
}

TEST(CommunityRecords, AssetListsAreTheStoredStateEventContent) {
  // Given as b before a, so a list sorted by name would fail the comparison.
  std::vector<StickerEntry> stickers{{"b", "mxc://x/b", 1, 2, "image/png"},
                                     {"a", "mxc://x/a", 3, 4, "image/gif"}};
  EXPECT_EQ(dump(asset_list_content(stickers)),
            R"({"list":[{"h":2,"mime":"image/png","mxc":"mxc://x/b","name":"b","w":1},)"
            R"({"h":4,"mime":"image/gif","mxc":"mxc://x/a","name":"a","w":3}]})");
  EXPECT_EQ(dump(asset_list_content(std::vector<EmojiEntry>{})), R"({"list":[]})");
  // Reads the array under `list`, not the object around it.
  auto back = read_value<std::vector<StickerEntry>>(asset_list_content(stickers)["list"]);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, stickers);
}

TEST(FriendStateStr, NamesTheThreeStatesAndNoneForTheRest) {
  EXPECT_EQ(friend_state_str(FriendState::friend_), "friend");
  EXPECT_EQ(friend_state_str(FriendState::outgoing), "outgoing");
  EXPECT_EQ(friend_state_str(FriendState::incoming), "incoming");
  EXPECT_EQ(friend_state_str(FriendState::none), "none");
  // The enum has a fixed one-byte underlying type, so holding 7 is well defined although no
  // enumerator has that value.
  EXPECT_EQ(friend_state_str(static_cast<FriendState>(7)), "none");
}

TEST(IdNameObjects, AppendsOneObjectPerItem) {
  // Must start as an array: a default value is null, and appending no items would leave it null
  // instead of `[]`.
  nlohmann::json out = nlohmann::json::array();
  id_name_objects(out, {});
  EXPECT_EQ(dump(out), "[]");
  // An element already present has to survive in front of the appended ones.
  out.push_back(1);
  id_name_objects(out, {{"c1", "General"}, {"c1", "General"}});
  EXPECT_EQ(dump(out), R"([1,{"id":"c1","name":"General"},{"id":"c1","name":"General"}])");
}

}  // namespace
}  // namespace brelk::records
