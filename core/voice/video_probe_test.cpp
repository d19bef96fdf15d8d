#include "core/voice/video_probe.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

mediaroom::VideoFrame picture(int width, int height, std::uint8_t luma) {
  mediaroom::VideoFrame frame{.width = width, .height = height};
  frame.i420.assign(mediaroom::VideoFrame::i420_size(width, height), 128);
  std::fill_n(frame.i420.begin(), static_cast<std::ptrdiff_t>(width) * height, luma);
  return frame;
}

TEST(VideoProbe, SamplesAtMostAboutFourThousandLumaBytes) {
  // 1280 x 720: step 225, 4,096 bytes of 16.
  std::vector<std::uint8_t> hd(1280 * 720, 16);
  EXPECT_EQ(sampled_luma_x10(hd), 160U);

  // 1920 x 1080: step 506, 4,099 bytes summed (the last at 2,073,588), divided by 4,098.
  std::vector<std::uint8_t> full(1920 * 1080, 0);
  full[0] = 255;
  full[4098 * 506] = 255;
  full[4098 * 506 + 1] = 255;  // between two samples: not read
  EXPECT_EQ(sampled_luma_x10(full), 5100U / 4098);
  std::vector<std::uint8_t> flat(1920 * 1080, 200);
  EXPECT_EQ(sampled_luma_x10(flat), 4099U * 200 * 10 / 4098);

  // Below 4,096 bytes every byte counts.
  std::vector<std::uint8_t> small(32 * 16);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < small.size(); ++i) {
    small[i] = static_cast<std::uint8_t>(i % 256);
    sum += small[i];
  }
  EXPECT_EQ(sampled_luma_x10(small), sum * 10 / small.size());
  EXPECT_EQ(sampled_luma_x10({}), 0U);
}

TEST(VideoProbe, EveryFifteenthPictureIsMeasured) {
  auto counters = std::make_shared<CallCounters>();
  RemoteVideoProbe probe(counters);
  probe.take(picture(1280, 720, 16));
  EXPECT_EQ(counters->video_width.load(), 1280U);
  EXPECT_EQ(counters->video_height.load(), 720U);
  EXPECT_EQ(counters->video_luma.load(), 160U);
  // The size changes with the 2nd picture and shows with the 16th.
  for (int frame = 2; frame <= 15; ++frame) {
    probe.take(picture(640, 360, 235));
    ASSERT_EQ(counters->video_width.load(), 1280U) << frame;
  }
  probe.take(picture(640, 360, 235));
  EXPECT_EQ(counters->video_frames_rx.load(), 16U);
  EXPECT_EQ(counters->video_width.load(), 640U);
  EXPECT_EQ(counters->video_height.load(), 360U);
  EXPECT_EQ(counters->video_luma.load(), 2350U);
}

TEST(VideoProbe, APictureShorterThanItsSizeIsCountedOnly) {
  auto counters = std::make_shared<CallCounters>();
  RemoteVideoProbe probe(counters);
  probe.take(mediaroom::VideoFrame{.width = 64, .height = 64, .i420 = std::vector<std::uint8_t>(10, 50)});
  EXPECT_EQ(counters->video_frames_rx.load(), 1U);
  EXPECT_EQ(counters->video_width.load(), 0U);
}

}  // namespace
}  // namespace brelk::voice
