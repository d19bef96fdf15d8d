/*
 * Feeds the mixer constant-valued inputs, so that the number of blocks and single samples show
 * when a block was released and what was summed into it.
 */
#include "platform/audio/app_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::audio {
namespace {

// The callback writes to got through this, so got is declared first to outlive the mixer, and a
// Blocks object must stay where it was built.
struct Blocks {
  std::vector<std::vector<std::int16_t>> got;
  AppMixer mixer{[this](std::span<const std::int16_t> b) { got.emplace_back(b.begin(), b.end()); }};
};

std::vector<std::int16_t> filled(std::size_t n, std::int16_t value) {
  return std::vector<std::int16_t>(n, value);
}

TEST(AppMixer, OneInputIsCutIntoBlocks) {
  Blocks b;
  b.mixer.add(1);
  b.mixer.push(1, filled(882, 3));  // 441 stereo frames: no block yet
  EXPECT_TRUE(b.got.empty());
  // 882 + 200 makes 1082 samples: one block goes out and 122 stay queued.
  b.mixer.push(1, filled(200, 3));
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0].size(), AppMixer::kBlockSamples);
  EXPECT_EQ(b.got[0][959], 3);
}

TEST(AppMixer, InputsAreSummedAndClamped) {
  Blocks b;
  b.mixer.add(1);
  b.mixer.add(2);
  b.mixer.push(1, filled(960, 30000));
  EXPECT_TRUE(b.got.empty()) << "waits for the second input";
  b.mixer.push(2, filled(960, 10000));
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0][0], 32767);
  b.mixer.push(1, filled(960, -30000));
  b.mixer.push(2, filled(960, -10000));
  ASSERT_EQ(b.got.size(), 2u);
  EXPECT_EQ(b.got[1][0], -32768);
}

TEST(AppMixer, ASilentInputHoldsTheOthersBackOnlyUpToTheLag) {
  Blocks b;
  b.mixer.add(1);
  b.mixer.add(2);  // never plays
  for (int i = 0; i < 3; ++i) {
    b.mixer.push(1, filled(960, 5));
  }
  EXPECT_TRUE(b.got.empty());
  // The fourth push brings the queue to 3840, the release point. One block leaves 2880 behind, so
  // the next push releases exactly one more.
  b.mixer.push(1, filled(960, 5));
  EXPECT_EQ(b.got.size(), 1u);
  b.mixer.push(1, filled(960, 5));
  EXPECT_EQ(b.got.size(), 2u);
  EXPECT_EQ(b.got[1][0], 5);
}

TEST(AppMixer, RemovingTheLaggingInputReleasesTheQueue) {
  Blocks b;
  b.mixer.add(1);
  b.mixer.add(2);
  b.mixer.push(1, filled(1920, 7));
  EXPECT_TRUE(b.got.empty());
  // The 1920 queued samples come out as two blocks within the remove() call itself.
  b.mixer.remove(2);
  EXPECT_EQ(b.got.size(), 2u);
  b.mixer.push(2, filled(960, 1));  // unknown input: ignored
  EXPECT_EQ(b.got.size(), 2u);
}

}  // namespace
}  // namespace brelk::audio
