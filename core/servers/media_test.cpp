/*
 * Tests the two text checks on their own and then sounds and avatars against a test homeserver.
 * Download counts show whether a sound came from the cache, and the avatar's state event is read
 * back after setting and after removing it.
 */
#include "core/servers/media.h"

#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

TEST(MxcUri, OnlyServerSlashMediaId) {
  EXPECT_TRUE(is_mxc_uri("mxc://localhost/abc_D-9"));
  EXPECT_TRUE(is_mxc_uri("mxc://[::1]:8448/x"));
  // Each entry breaks one rule: wrong scheme, no slash, empty media id, empty server, second
  // slash, a blank in the server name, a dot in the media id.
  for (const char* bad : {"https://localhost/abc", "mxc://localhost", "mxc://localhost/", "mxc:///abc",
                          "mxc://localhost/a/b", "mxc://local host/a", "mxc://localhost/a.b"}) {
    EXPECT_FALSE(is_mxc_uri(bad)) << bad;
  }
}

TEST(AvatarMime, UnreadableTypesFallBackToPng) {
  // Only the form is judged, so a type that is no picture is returned as given.
  EXPECT_EQ(avatar_mime("text/plain"), "text/plain");
  EXPECT_EQ(avatar_mime("image/webp"), "image/webp");
  EXPECT_EQ(avatar_mime(""), "image/png");
  EXPECT_EQ(avatar_mime("image"), "image/png");
  // The blank after the slash is no token character, which rejects the whole type.
  EXPECT_EQ(avatar_mime("image/ png"), "image/png");
}

class Media : public testing::ServerWorld {};

TEST_F(Media, SoundsComeWholeAndCachedWithinTheCap) {
  auto small = run(owner_->upload(std::string(1000, 'a'), "audio/ogg", std::nullopt));
  ASSERT_TRUE(small);
  auto bytes = run(sound_bytes(*owner_, *small));
  ASSERT_TRUE(bytes) << bytes.error().chain_text();
  EXPECT_EQ(*bytes, std::string(1000, 'a'));
  // Counted after the first fetch: the second one must be served without another download.
  const auto downloads = requests("/media/download/");
  ASSERT_TRUE(run(sound_bytes(*owner_, *small)));
  EXPECT_EQ(requests("/media/download/"), downloads);

  auto empty = run(owner_->upload(std::string(), "audio/ogg", std::nullopt));
  ASSERT_TRUE(empty);
  // An empty file is a success with no bytes; the "x" would appear only if the fetch had failed.
  EXPECT_EQ(run(sound_bytes(*owner_, *empty)).value_or("x"), "");

  // One byte over the limit is enough for a refusal, and the cause is kept behind the "sound"
  // context.
  auto huge = run(owner_->upload(std::string(kLargestSoundFile + 1, 'b'), "audio/ogg", std::nullopt));
  ASSERT_TRUE(huge);
  auto refused = run(sound_bytes(*owner_, *huge));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("sound: ")) << refused.error().chain_text();
  EXPECT_NE(refused.error().chain_text().find("too large"), std::string::npos)
      << refused.error().chain_text();

  // No slash follows the server name, so this is refused on its form alone, without the "sound"
  // context of a failed fetch.
  EXPECT_EQ(run(sound_bytes(*owner_, "mxc://localhost")).error().chain_text(), "bad mxc uri");
}

TEST_F(Media, AvatarIsSetAndRemoved) {
  const std::string space = make_space();
  // The content is not inspected, so four bytes do for a picture; the MIME type in `info` is the
  // one passed in.
  ASSERT_TRUE(run(set_room_avatar(env(), space, "image/webp", std::string("RIFF"))));
  const json avatar = state(space, "m.room.avatar");
  EXPECT_TRUE(avatar["url"].get<std::string>().starts_with("mxc://localhost/"));
  EXPECT_EQ(avatar["info"], (json{{"mimetype", "image/webp"}}));
  // Without bytes the MIME type plays no part, and the event is left as an empty object.
  ASSERT_TRUE(run(set_room_avatar(env(), space, "image/png", std::nullopt)));
  EXPECT_EQ(state(space, "m.room.avatar"), json::object());
  // The room is looked up before the branch on bytes, so removal in an unknown room is refused
  // too.
  auto unknown = run(set_room_avatar(env(), "!nowhere:localhost", "image/png", std::nullopt));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

}  // namespace
}  // namespace brelk::servers
