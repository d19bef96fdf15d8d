/*
 * Checks the avatar rules, the data URL kept for an own upload, and the profile changes as the
 * server then reports them. The first two groups work on values and a fresh app state, with
 * generated pictures where size and format matter. OwnProfileTest signs in and reads the profile
 * back after a change.
 */
#include "core/settings/own_profile.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "core/settings/settings_fixture.h"
#include "platform/picture/fit.h"
#include "platform/picture/test_pictures.h"

namespace brelk::settings {
namespace {

// The bytes need not be a picture, as checked_avatar looks only at their count and at the stated
// type. Three bytes of 7 encode to "BwcH", the text spelled out in the table below.
std::string encoded(std::size_t size) {
  return base64::encode_padded(std::vector<std::uint8_t>(size, 7));
}

TEST(AvatarChecks, SizeThenTypeThenImage) {
  struct Case {
    std::string data;
    std::string mime;
    std::string refusal;  // empty: accepted
  };
  // The pair at kMaxAvatarBytes and one byte more pins the limit as inclusive. "image" lacks a
  // slash and "image/" a subtype, so neither parses, while "video/mp4" parses and fails only the
  // last check.
  const Case cases[] = {
      {encoded(kMaxAvatarBytes), "image/png", ""},
      {encoded(3) + "\n", "image/svg+xml", ""},
      {encoded(3), "IMAGE/PNG; q=1", ""},
      {encoded(kMaxAvatarBytes + 1), "image/png", "картинка больше 4 МБ"},
      {encoded(3), "image", "неизвестный тип картинки"},
      {encoded(3), "image/", "неизвестный тип картинки"},
      {encoded(3), "video/mp4", "нужна картинка"},
      {"BwcH", "image/png", ""},
      {"BwcHBw", "image/png", "the picture is not valid base64"},  // unpadded
  };
  for (const auto& c : cases) {
    auto checked = checked_avatar(c.data, c.mime);
    // An accepted picture gives an empty string, which matches the empty refusal of its row.
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.refusal) << c.mime;
  }
}

std::string data_url(const std::string& mime, const std::string& bytes) {
  return "data:" + mime + ";base64," + base64::encode_padded(base64::as_bytes(bytes));
}

TEST(UploadedAvatars, OnlyTheLatestWholePictureIsKept) {
  auto state = state::new_app_state();
  // A thumbnail that is not an own upload; it must outlive both calls below.
  state->mxc_thumbnails.put("mxc://hs/someone", "data:image/png;base64,AA==");
  // Exactly the editor's size, so the bytes must be kept unchanged. The comparison with the data
  // URL of the original would fail after any re-encoding.
  const std::string second = picture::testing::webp(kAvatarEditorSide, kAvatarEditorSide);
  remember_uploaded_avatar(*state, "mxc://hs/first", {picture::testing::saved(8, 8, "png"), "image/png"});
  remember_uploaded_avatar(*state, "mxc://hs/second", {second, "image/webp"});
  EXPECT_FALSE(state->mxc_thumbnails.contains("mxc://hs/first"));
  EXPECT_EQ(state->mxc_thumbnails.at("mxc://hs/second"), data_url("image/webp", second));
  EXPECT_TRUE(state->mxc_thumbnails.contains("mxc://hs/someone"));
}

// The page's own upload is a picture from outside too: it is measured before anything decodes it.
TEST(UploadedAvatars, APictureLargerThanTheEditorCutsIsScaledAndAHugeOneIsNotKept) {
  auto state = state::new_app_state();
  // The longer side goes from 2048 to 512, a quarter, so the shorter goes from 1024 to 256 and the
  // shape is kept.
  remember_uploaded_avatar(*state, "mxc://hs/wide",
                           {picture::testing::saved(2048, 1024, "png"), "image/png"});
  const std::string prefix = "data:image/png;base64,";
  const std::string& kept = state->mxc_thumbnails.at("mxc://hs/wide");
  ASSERT_TRUE(kept.starts_with(prefix));
  auto bytes = base64::decode(kept.substr(prefix.size()));
  ASSERT_TRUE(bytes);
  // Used here only to measure: the limit of 10,000 is far above the picture's sides, so it reports
  // the size as stored.
  auto shown = picture::fit_picture(std::string(bytes->begin(), bytes->end()), 10'000);
  ASSERT_TRUE(shown);
  EXPECT_EQ((std::pair{shown->width, shown->height}), (std::pair{kAvatarEditorSide, kAvatarEditorSide / 2}));

  // One picture is 16384 by 16384, about 268 million pixels, and the other is a single byte that
  // is no picture. Neither may be kept, yet the first of them already pushes out the "wide" entry.
  for (const auto& refused : {picture::testing::gif_of(16384, 16384), std::string("\x01")}) {
    remember_uploaded_avatar(*state, "mxc://hs/huge", {refused, "image/gif"});
    EXPECT_FALSE(state->mxc_thumbnails.contains("mxc://hs/huge"));
    EXPECT_FALSE(state->mxc_thumbnails.contains("mxc://hs/wide")) << "the earlier upload left";
  }
}

class OwnProfileTest : public testing::SignedInAlice {
 protected:
  // Asks the server each time, so a test compares stored values and not what it sent.
  nlohmann::json profile() { return run(alice_->profile("@alice:localhost")).value(); }
};

TEST_F(OwnProfileTest, DisplayNameIsTrimmedLimitedAndRemovedWhenBlank) {
  ASSERT_TRUE(run(set_display_name(*alice_, "  Алиса  ")));
  EXPECT_EQ(profile()["displayname"], "Алиса");
  auto too_long = run(set_display_name(*alice_, std::string(49, 'a')));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "имя слишком длинное (до 48 символов)");
  // Typed with blanks this is 50 characters, and it passes because trimming comes before counting.
  ASSERT_TRUE(run(set_display_name(*alice_, " " + std::string(48, 'a') + " ")));
  ASSERT_TRUE(run(set_display_name(*alice_, "   ")));
  // Reading with a null default accepts both a missing field and one stored as null.
  EXPECT_TRUE(profile().value("displayname", nlohmann::json()).is_null());
}

TEST_F(OwnProfileTest, AnUploadedAvatarBecomesTheProfilesAndCanBeRemoved) {
  auto picture = checked_avatar(encoded(16), "image/png").value();
  auto mxc = run(set_avatar(*alice_, picture));
  ASSERT_TRUE(mxc) << mxc.error().chain_text();
  EXPECT_TRUE(mxc->starts_with("mxc://"));
  EXPECT_EQ(profile()["avatar_url"], *mxc);
  ASSERT_TRUE(run(remove_avatar(*alice_)));
  EXPECT_TRUE(profile().value("avatar_url", nlohmann::json()).is_null());
}

}  // namespace
}  // namespace brelk::settings
