/*
 * Tests the name and media type rules on plain strings, then adding and removing against a test
 * server world. The server tests first write raw state events, including elements and lists the
 * code cannot interpret, and compare the stored lists afterwards. One covers successful changes to
 * the three kinds, the other refusals that must leave the state alone.
 */
#include "core/servers/assets.h"

#include <gtest/gtest.h>

#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using nlohmann::json;

TEST(EmojiName, TrimmedLowerCaseAndTwoToThirtyTwoAllowedCharacters) {
  // "__" sits at the minimum length and 33 letters are one over the maximum. The Cyrillic name is
  // 8 bytes long, so its characters get it refused, not its length.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {" Pepe_OK ", "pepe_ok"}, {"__", "__"},
      {"a", std::nullopt},      {std::string(33, 'a'), std::nullopt},
      {"пепе", std::nullopt},   {"a b", std::nullopt},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(emoji_name(typed), expected) << typed;
  }
}

TEST(MediaType, TheFallbackStandsInForTextThatIsNone) {
  EXPECT_EQ(media_type_or("image/webp", "image/png"), "image/webp");
  EXPECT_EQ(media_type_or("audio/ogg; codecs=opus", "x/y"), "audio/ogg; codecs=opus");
  // These cover no slash at all, an empty type, an empty subtype and a space inside the type.
  for (const auto* bad : {"", "image", "/png", "image/", "im age/png"}) {
    EXPECT_EQ(media_type_or(bad, "image/png"), "image/png") << bad;
  }
}

class Assets : public testing::ServerWorld {
 protected:
  json list(const std::string& space, const std::string& type) { return state(space, type)["list"]; }
};

TEST_F(Assets, UploadsAppendAndRemovalsKeepWhatThisVersionDoesNotRead) {
  const std::string space = make_space();
  // Has neither a name nor an mxc, so it stands for an entry that must be carried along without
  // being understood.
  const json foreign = {{"kind", "animated"}, {"future", true}};
  ASSERT_TRUE(run(owner_->send_state(space, "org.zorv.brelk.emoji", "", {{"list", {foreign}}})));
  sync(owner_);

  ASSERT_TRUE(
      run(add_asset(env(), space, AssetKind::emoji, "png", {.name = " Pepe_OK ", .mime = "image/png"})));
  // Matches the earlier " Pepe_OK " once both are normalised, so it replaces that entry: the list
  // holds the foreign element and one emoji, not three elements.
  ASSERT_TRUE(run(add_asset(env(), space, AssetKind::emoji, "png2", {.name = "pepe_ok", .mime = ""})));
  json emoji = list(space, "org.zorv.brelk.emoji");
  ASSERT_EQ(emoji.size(), 2u) << emoji.dump();
  EXPECT_EQ(emoji[0], foreign);
  EXPECT_EQ(emoji[1]["name"], "pepe_ok");
  EXPECT_TRUE(emoji[1]["mxc"].get<std::string>().starts_with("mxc://"));

  // The type is kept although it is a video, since the check looks at form alone. The sides lie
  // outside 16 to 1024 on purpose, to show both ends of the clamp.
  ASSERT_TRUE(run(add_asset(env(), space, AssetKind::sticker, "gif",
                            {.name = "wave", .mime = "video/mp4", .width = 0, .height = 5000})));
  const json sticker = list(space, "org.zorv.brelk.stickers")[0];
  EXPECT_EQ(sticker["mime"], "video/mp4");
  EXPECT_EQ(sticker["w"], 16);
  EXPECT_EQ(sticker["h"], 1024);
  ASSERT_TRUE(
      run(add_asset(env(), space, AssetKind::sound, "ogg",
                    {.name = "horn", .mime = "no type", .emoji = "📯📯📯📯📯", .sound_id = "0123456789ab"})));
  const json sound = list(space, "org.zorv.brelk.sounds")[0];
  EXPECT_EQ(sound["id"], "0123456789ab");
  EXPECT_EQ(sound["emoji"], "📯📯📯📯");

  ASSERT_TRUE(run(remove_asset(env(), space, AssetKind::emoji, "pepe_ok")));
  EXPECT_EQ(list(space, "org.zorv.brelk.emoji"), json::array({foreign}));
  ASSERT_TRUE(run(remove_asset(env(), space, AssetKind::sticker, sticker["mxc"])));
  EXPECT_EQ(list(space, "org.zorv.brelk.stickers"), json::array());
  ASSERT_TRUE(run(remove_asset(env(), space, AssetKind::sound, "0123456789ab")));
  EXPECT_EQ(list(space, "org.zorv.brelk.sounds"), json::array());
}

TEST_F(Assets, RefusalsLeaveTheListAsItWas) {
  const std::string space = make_space();
  // Fills the soundboard to its limit of 24, so that the next sound has no room.
  json full = json::array();
  for (int n = 0; n < 24; ++n) {
    full.push_back(
        {{"id", std::to_string(n)}, {"name", ""}, {"emoji", ""}, {"mxc", "mxc://x/" + std::to_string(n)}});
  }
  ASSERT_TRUE(run(owner_->send_state(space, "org.zorv.brelk.sounds", "", {{"list", full}})));
  ASSERT_TRUE(run(owner_->send_state(space, "org.zorv.brelk.stickers", "", {{"list", "broken"}})));
  sync(owner_);
  struct Case {
    std::string name;
    AssetKind kind;
    std::size_t size;
    std::string error;
  };
  // The sizes pick which check answers. The emoji fits exactly, so its one-letter name is what
  // fails; the sticker one byte over is refused before its broken list is read; the sound at
  // exactly 1'048'576 bytes passes the size check and meets the full list.
  const std::vector<Case> cases = {
      {"emoji at the limit", AssetKind::emoji, 262'144, "code:emoji_name"},
      {"sticker over the limit", AssetKind::sticker, 524'289, "code:sticker_too_large: Стикер больше 512 КБ"},
      {"sounds full", AssetKind::sound, 1'048'576,
       "code:sounds_full: На сервере уже 24 звука — удалите какой-нибудь"},
      {"unreadable list", AssetKind::sticker, 10,
       "read org.zorv.brelk.stickers: the stored list is not a list"},
  };
  for (const auto& c : cases) {
    auto refused =
        run(add_asset(env(), space, c.kind, std::string(c.size, 'x'), {.name = "x", .sound_id = "a"}));
    ASSERT_FALSE(refused) << c.name;
    // Compares the beginning of the text, so the emoji case can give the code without its message.
    EXPECT_TRUE(refused.error().chain_text().starts_with(c.error))
        << c.name << ": " << refused.error().chain_text();
  }
  auto removal = run(remove_asset(env(), space, AssetKind::sticker, "mxc://x/1"));
  ASSERT_FALSE(removal);
  // The unreadable value must still be there: a removal that treated it as an empty list would
  // have replaced it.
  EXPECT_EQ(state(space, "org.zorv.brelk.stickers")["list"], "broken");
  EXPECT_EQ(list(space, "org.zorv.brelk.sounds"), full);
  auto unknown = run(remove_asset(env(), "!nowhere:localhost", AssetKind::emoji, "x"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

}  // namespace
}  // namespace brelk::servers
