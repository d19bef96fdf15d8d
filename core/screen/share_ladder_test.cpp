/*
 * Checks the ladder's numbers against worked cases, then how the requested count selects rungs and
 * how the publish options are derived from them. The cases sit on the edges of the tables, the
 * caps and the rounding, so a change to any of those shows up as a changed row.
 */
#include "core/screen/share_ladder.h"

#include <gtest/gtest.h>

namespace brelk::screen {
namespace {

// Sets just the options the ladder's numbers depend on; a max_bitrate of 0 leaves the choice to
// the tables.
ShareOptions with(std::uint32_t fps, bool text, std::uint64_t max_bitrate = 0) {
  ShareOptions options;
  options.fps = fps;
  options.text = text;
  options.max_bitrate = max_bitrate;
  return options;
}

TEST(ScreenShareLadder, LayersFollowTheTablesAndTheCaptureSize) {
  struct Case {
    std::uint32_t width, height;
    ShareOptions options;
    LadderLayer low, mid, top;
  };
  // Rows give the size, the options, then low, mid and top. 854 × 480 is 409'920 pixels, exactly
  // the first limit, while 855 × 480 passes it and doubles the top rate from 1'500'000 to
  // 3'000'000. An explicit 10'000'000 still has its lower layers capped at 600'000 and 3'000'000.
  // The rows for 1 × 1 and 0 × 0 show that no side falls below 2.
  const Case cases[] = {
      {1280,
       720,
       with(30, false),
       {375'000, 15, 426, 238},
       {1'500'000, 30, 852, 478},
       {3'000'000, 30, 1280, 720}},
      {1920,
       1080,
       with(60, false),
       {600'000, 15, 640, 360},
       {3'000'000, 30, 1280, 720},
       {8'000'000, 60, 1920, 1080}},
      {2560,
       1440,
       with(5, true),
       {600'000, 5, 640, 360},
       {3'000'000, 5, 1280, 720},
       {8'000'000, 5, 2560, 1440}},
      {854,
       480,
       with(30, false),
       {187'500, 15, 284, 158},
       {750'000, 30, 568, 318},
       {1'500'000, 30, 854, 480}},
      {855,
       480,
       with(30, false),
       {375'000, 15, 284, 158},
       {1'500'000, 30, 570, 320},
       {3'000'000, 30, 854, 478}},
      {640,
       360,
       with(30, true, 10'000'000),
       {600'000, 15, 212, 118},
       {3'000'000, 30, 426, 238},
       {10'000'000, 30, 640, 360}},
      {1, 1, with(30, true), {250'000, 15, 2, 2}, {1'000'000, 30, 2, 2}, {2'000'000, 30, 2, 2}},
      {0, 0, with(1, false), {187'500, 1, 2, 2}, {750'000, 1, 2, 2}, {1'500'000, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(screen_share_ladder(c.width, c.height, c.options, 3),
              (std::vector<LadderLayer>{c.low, c.mid, c.top}));
  }
  // 3840 × 2160 lies beyond the last pixel limit and takes the fifth column: 24'000'000 for fast
  // motion, but 12'000'000 for text even at 60 fps.
  EXPECT_EQ(screen_share_ladder(3840, 2160, with(60, false), 1).front().max_bitrate, 24'000'000u);
  EXPECT_EQ(screen_share_ladder(3840, 2160, with(60, true), 1).front().max_bitrate, 12'000'000u);
}

TEST(ScreenShareLadder, TheCountChoosesTheTopRungs) {
  const auto options = with(30, false);
  EXPECT_TRUE(screen_share_ladder(1280, 720, options, 0).empty());
  EXPECT_EQ(screen_share_ladder(1280, 720, options, 1).size(), 1u);
  EXPECT_EQ(screen_share_ladder(1280, 720, options, 1)[0].width, 1280u);
  const auto two = screen_share_ladder(1280, 720, options, 2);
  ASSERT_EQ(two.size(), 2u);
  // With two rungs the low one is dropped, so the first is mid: 2 × 1280 / 3 is 853, made even as
  // 852.
  EXPECT_EQ(two[0].width, 852u);
  EXPECT_EQ(screen_share_ladder(1280, 720, options, 7).size(), 3u);
}

TEST(ScreenShareEncodings, LowerLayersOnlyAbove480PixelsWide) {
  auto options = with(30, true);
  options.title = "screen";
  const auto narrow = screen_share_encodings(480, 270, options);
  EXPECT_FALSE(narrow.simulcast);
  EXPECT_TRUE(narrow.simulcast_layers.empty());
  // 482 is the next even width above the threshold. Its layers are 482 / 3 = 160 and 964 / 3 =
  // 321, rounded down to 320.
  const auto wide = screen_share_encodings(482, 270, options);
  EXPECT_TRUE(wide.simulcast);
  ASSERT_EQ(wide.simulcast_layers.size(), 2u);
  EXPECT_EQ(wide.simulcast_layers[0].width, 160);
  EXPECT_EQ(wide.simulcast_layers[1].width, 320);
  EXPECT_EQ(wide.codec, mediaroom::VideoCodec::h264);
  EXPECT_EQ(wide.source, mediaroom::TrackSource::screen_share);
  EXPECT_EQ(wide.name, "screen");
  // 482 × 270 pixels fall in the first column of the text row.
  EXPECT_EQ(wide.max_bitrate, 2'000'000);
  EXPECT_EQ(wide.content_hint, mediaroom::ContentHint::detailed);
  EXPECT_EQ(wide.degradation, mediaroom::DegradationPreference::maintain_resolution);
  EXPECT_EQ(screen_share_encodings(1280, 720, with(60, false)).degradation,
            mediaroom::DegradationPreference::balanced);
}

}  // namespace
}  // namespace brelk::screen
